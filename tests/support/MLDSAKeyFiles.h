#pragma once

// Writers of ML-DSA key files in the PEM forms the tool reads, with knobs for malformed variants.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

struct MLDSATestKey {
    int level = 0;
    std::string oid;  // dotted text of the level's object identifier
    Bytes publicKey;
    Bytes secretKey;
};

// The key of a level (2, 3 or 5) made from a 32-byte seed ξ by the project's ML-DSA module.
MLDSATestKey makeMLDSAKey(int level, const Bytes& xi);

// The draft object identifier of a level.
std::string mldsaOid(int level);

// DER encodings.
Bytes derOid(const std::string& dotted);
Bytes derTagged(unsigned char tag, const Bytes& content);

// SubjectPublicKeyInfo: SEQUENCE { SEQUENCE { OID }, BIT STRING (unusedBits ‖ key) }.
Bytes spkiDer(const std::string& oid, const Bytes& publicKey, unsigned char unusedBits = 0);
// PKCS#8: SEQUENCE { INTEGER version, SEQUENCE { OID }, OCTET STRING { OCTET STRING sk ‖ pk } [, trailer] }.
Bytes pkcs8Der(const std::string& oid, const Bytes& secretKey, const Bytes& publicKey, int version = 0,
               const Bytes& trailer = {});

// PEM text with 64-character base64 lines.
std::string pem(const std::string& label, const Bytes& der);

std::string publicKeyPem(const MLDSATestKey& key);
std::string privateKeyPem(const MLDSATestKey& key);

// The built key-writer program: vorn_mldsa_keywriter LEVEL SEED_HEX PUBLIC.pem PRIVATE.pem
std::string mldsaKeyWriterPath();

}  // namespace testsupport
