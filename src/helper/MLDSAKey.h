#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "data/Buffer.h"
#include "helper/PQCKey.h"
#include "helper/mbedtls/OID.h"

namespace helper {

struct MLDSAOidEntry {
    const char* oid;  // dotted text
    int32_t level;
    uint64_t publicKeyBytes;
    uint64_t secretKeyBytes;
};

// The object identifiers of the FIPS 204 draft (2023-08-24) keys.
inline constexpr std::array<MLDSAOidEntry, 3> mldsaOidTable = {{
    {"1.3.6.1.4.1.2.267.204.2023.8.24.4.4", 2, 1312, 2560},
    {"1.3.6.1.4.1.2.267.204.2023.8.24.6.5", 3, 1952, 4032},
    {"1.3.6.1.4.1.2.267.204.2023.8.24.8.7", 5, 2592, 4896},
}};

// An ML-DSA key read from a PEM file ("PUBLIC KEY": SubjectPublicKeyInfo; "PRIVATE KEY": PKCS#8
// version 0 whose key is the secret key followed by the public key).
class MLDSAKey : public PQCKey {
public:
    static constexpr size_t kPublicKeyBlockBytes = 2624;

    int load(const char* path, bool isPublic) override;
    bool sign(data::Buffer& sig, const unsigned char* msg, size_t len) override;
    void exportPublicKey(void* dst) override;

    // The table row of a dotted object identifier (exact match), or nullptr.
    static const MLDSAOidEntry* findOid(const char* text);

private:
    std::shared_ptr<mbedtls::OID> oid_;
    std::shared_ptr<data::Buffer> publicKey_;
    std::shared_ptr<data::Buffer> secretKey_;  // a data::SecretBuffer; empty for a public key file
};

}  // namespace helper
