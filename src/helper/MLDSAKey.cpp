/*
 * Loads ML-DSA keys from PEM files. The text is decoded to DER and its ASN.1 structure is walked
 * with mbedTLS. The algorithm identifier must match a row of mldsaOidTable, and the key lengths
 * must match that row. Results go into a local Parsed and reach the members only after full
 * success, while every failure ends the run through Failure::fatal. Signing goes through liboqs
 * under the name Dilithium plus the row's level, and exportPublicKey builds the fixed-size
 * public-key block.
 */
#include "helper/MLDSAKey.h"

#include <cstring>
#include <string>

#include <mbedtls/asn1.h>

#include "mldsa/mldsa.h"

#include "data/Invariant.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"
#include "helper/mbedtls/PEM.h"
#include "helper/mbedtls/PK.h"
#include "helper/oqs/SIG.h"

namespace helper {
namespace {

// Refused covers any malformed or wrongly sized input. UnknownOid and Mismatch get their own
// messages in load.
enum class Parse { Ok, Refused, UnknownOid, Mismatch };

struct Parsed {
    std::shared_ptr<mbedtls::OID> oid = std::make_shared<mbedtls::OID>();
    std::shared_ptr<data::Buffer> publicKey = std::make_shared<data::Buffer>();
    // The secret key lives in a SecretBuffer even though the member is typed as Buffer.
    std::shared_ptr<data::Buffer> secretKey = std::make_shared<data::SecretBuffer>();
};

// PEM → DER. The text must end in the zero byte that the file reader adds to PEM files.
bool decodePem(const mbedtls::PEM& pem, const mbedtls::PK& file, const char* label)
{
    // mbedtls_pem_read_buffer reads the text as a zero-terminated string, so the final byte must
    // be that zero. An empty file is refused too.
    if (file.length() == 0 || file.buffer()[file.length() - 1] != 0) return false;
    const std::string begin = std::string("-----BEGIN ") + label + "-----";
    const std::string end = std::string("-----END ") + label + "-----";
    size_t used = 0;
    return mbedtls_pem_read_buffer(pem.get(), begin.c_str(), end.c_str(), file.buffer(), nullptr, 0, &used) == 0;
}

// AlgorithmIdentifier → dotted text and table row.
Parse readAlgorithm(unsigned char** p, const unsigned char* end, Parsed& out, const MLDSAOidEntry** row)
{
    mbedtls_asn1_buf alg{}, params{};
    if (mbedtls_asn1_get_alg(p, end, &alg, &params) != 0) return Parse::Refused;
    // A failed conversion is Refused, while a well-formed identifier that is absent from the table
    // is UnknownOid.
    if (out.oid->numericString(&alg) < 0) return Parse::Refused;
    *row = MLDSAKey::findOid(out.oid->text().c_str());
    return *row ? Parse::Ok : Parse::UnknownOid;
}

// SubjectPublicKeyInfo { AlgorithmIdentifier, BIT STRING }
Parse parsePublic(const mbedtls::PK& file, Parsed& out)
{
    mbedtls::PEM pem;
    if (!decodePem(pem, file, "PUBLIC KEY")) return Parse::Refused;
    size_t derLen = 0;
    unsigned char* p = const_cast<unsigned char*>(mbedtls_pem_get_buffer(pem.get(), &derLen));
    const unsigned char* end = p + derLen;
    size_t len = 0;
    if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0) return Parse::Refused;
    // From here on, end bounds the outer SEQUENCE, so any bytes after it are ignored.
    end = p + len;
    const MLDSAOidEntry* row = nullptr;
    if (Parse r = readAlgorithm(&p, end, out, &row); r != Parse::Ok) return r;
    if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_BIT_STRING) != 0 || p + len != end) return Parse::Refused;
    // The BIT STRING's first byte is its unused-bit count and must be 0. For example, a level-2
    // key needs len 1313, which gives 1312 key bytes.
    if (len < 1 || p[0] != 0 || len - 1 != row->publicKeyBytes) return Parse::Refused;
    out.publicKey->resize(len - 1);
    out.publicKey->write(p + 1, len - 1, 0);
    return Parse::Ok;
}

// PKCS#8 { INTEGER 0, AlgorithmIdentifier, OCTET STRING { OCTET STRING sk ‖ pk } }
Parse parsePrivate(const mbedtls::PK& file, Parsed& out)
{
    mbedtls::PEM pem;
    if (!decodePem(pem, file, "PRIVATE KEY")) return Parse::Refused;
    size_t derLen = 0;
    unsigned char* p = const_cast<unsigned char*>(mbedtls_pem_get_buffer(pem.get(), &derLen));
    const unsigned char* end = p + derLen;
    size_t len = 0;
    if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_CONSTRUCTED | MBEDTLS_ASN1_SEQUENCE) != 0) return Parse::Refused;
    end = p + len;
    int version = -1;
    if (mbedtls_asn1_get_int(&p, end, &version) != 0 || version != 0) return Parse::Refused;
    const MLDSAOidEntry* row = nullptr;
    if (Parse r = readAlgorithm(&p, end, out, &row); r != Parse::Ok) return r;
    // Both OCTET STRINGs must end exactly where their container ends.
    if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_OCTET_STRING) != 0 || p + len != end) return Parse::Refused;
    if (mbedtls_asn1_get_tag(&p, end, &len, MBEDTLS_ASN1_OCTET_STRING) != 0 || p + len != end) return Parse::Refused;
    // For level 2 the inner string must be 2560 + 1312 = 3872 bytes, with the secret key first and
    // the public key after it.
    if (len != row->secretKeyBytes + row->publicKeyBytes) return Parse::Refused;
    out.secretKey->resize(row->secretKeyBytes);
    out.secretKey->write(p, row->secretKeyBytes, 0);
    out.publicKey->resize(row->publicKeyBytes);
    out.publicKey->write(p + row->secretKeyBytes, row->publicKeyBytes, 0);
    // A secret half that does not belong to the public half would sign, but nothing would verify.
    if (mldsa_draft::checkKeyPair(row->level, out.publicKey->data(), out.secretKey->data()) != 0) return Parse::Mismatch;
    return Parse::Ok;
}

const MLDSAOidEntry& rowOf(const mbedtls::OID& oid)
{
    const MLDSAOidEntry* row = MLDSAKey::findOid(oid.text().c_str());
    // This is reached only with an oid_ set by a successful load, whose parse already found the
    // row.
    if (!row) Failure::fatal("unsupported OID '%s'\n", oid.text().c_str());
    return *row;
}

}  // namespace

const MLDSAOidEntry* MLDSAKey::findOid(const char* text)
{
    if (!text) return nullptr;
    // Linear search over the three rows, using an exact string comparison.
    for (const auto& row : mldsaOidTable)
        if (std::strcmp(row.oid, text) == 0) return &row;
    return nullptr;
}

int MLDSAKey::load(const char* path, bool isPublic)
{
    if (!path) return -1;
    Parse result;
    Parsed parsed;
    {
        mbedtls::PK file;
        if (file.load(path) != 0) Failure::fatal("cannot load file '%s'\n", path);
        result = isPublic ? parsePublic(file, parsed) : parsePrivate(file, parsed);
    }  // the file bytes are wiped and freed here
    if (result == Parse::UnknownOid) Failure::fatal("unsupported OID '%s'\n", parsed.oid->text().c_str());
    if (result == Parse::Mismatch) {
        // The secret buffer is emptied before the run ends.
        parsed.secretKey->resize(0);
        Failure::fatal("private key in file '%s' does not match its public key\n", path);
    }
    if (result == Parse::Refused) {
        parsed.secretKey->resize(0);
        if (isPublic) Failure::fatal("cannot load public key from file '%s'\n", path);
        Failure::fatal("cannot load private key from file '%s'\n", path);
    }
    oid_ = parsed.oid;
    publicKey_ = parsed.publicKey;
    secretKey_ = parsed.secretKey;
    return 0;
}

bool MLDSAKey::sign(data::Buffer& sig, const unsigned char* msg, size_t len)
{
    if (!oid_) return false;  // nothing loaded
    const MLDSAOidEntry& row = rowOf(*oid_);
    // The row's level picks the liboqs scheme name; level 3, for example, gives Dilithium3.
    const std::string name = "Dilithium" + std::to_string(row.level);
    oqs::SIG alg(name.c_str());
    if (!alg.get()) Failure::fatal("unsupported algorithm '%s'\n", name.c_str());
    sig.resize(alg.get()->length_signature);
    size_t sigLen = 0;
    if (!secretKey_ || !alg.sign(sig.data(), &sigLen, msg, len, *secretKey_)) return false;
    // A signature shorter than the scheme's fixed length counts as a failure.
    return sigLen == sig.size();
}

void MLDSAKey::exportPublicKey(void* dst)
{
    VORN_INVARIANT(oid_ && publicKey_);
    __krv_pubpqc_key block;
    std::memset(&block, 0, sizeof block);
    CmnHdr::write(&block.hdr, texts::LABEL_PUBLIC_MLDSA_KEY);
    block.hdr.zero.set(0);
    block.hdr.size.set(kPublicKeyBlockBytes);
    block.level = static_cast<unsigned char>(rowOf(*oid_).level);
    VORN_INVARIANT(publicKey_->size() <= sizeof block.key);
    publicKey_->read(block.key, sizeof block.key, 0);
    // Bytes of the key area past the loaded key's length must be zero, or the run ends.
    for (size_t i = publicKey_->size(); i < sizeof block.key; ++i)
        if (block.key[i] != 0) Failure::fatal("unused public key area shall be all 0s");
    static_assert(sizeof block == kPublicKeyBlockBytes);
    std::memcpy(dst, &block, sizeof block);
}

}  // namespace helper
