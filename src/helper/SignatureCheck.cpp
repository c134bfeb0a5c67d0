/*
 * Checks signatures against public-key blocks in the form certificates carry them. Both verify
 * functions first call holdsKey, which checks the header label, the declared size and the key
 * parameters, so an erased or malformed block gives false rather than a library error. The RSA
 * path rebuilds an mbedTLS context from the block and runs PSS verification over a 32-byte digest.
 * The ML-DSA path passes the raw key bytes to the project's module at the block's level.
 * publicKeyOf exports a loaded key into a newly made block.
 */
#include "helper/SignatureCheck.h"

#include <cstring>

#include <mbedtls/rsa.h>
#include <psa/crypto.h>

#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/PQCBase.h"
#include "helper/RSABase.h"
#include "mldsa/mldsa.h"

namespace helper {

namespace {

bool headerIs(const __krv_cmn_hdr& hdr, const char* label, size_t size)
{
    // Besides the label, the header's size must equal the whole struct, so a block claiming
    // another length is refused.
    return CmnHdr::opens(&hdr, label) && hdr.size.get() == size;
}

// An RSA public-key context that is freed when it goes.
class RSAPublic {
public:
    RSAPublic() { mbedtls_rsa_init(&ctx_); }
    ~RSAPublic() { mbedtls_rsa_free(&ctx_); }
    RSAPublic(const RSAPublic&) = delete;
    RSAPublic& operator=(const RSAPublic&) = delete;
    mbedtls_rsa_context* get() { return &ctx_; }

private:
    mbedtls_rsa_context ctx_;
};

}  // namespace

bool holdsKey(const __krv_pubrsa_key& key)
{
    const uint32_t words = key.n_words.get();
    // Only 64 or 128 words pass; verifyRSAPSS multiplies by 4, giving a 256- or 512-byte modulus.
    return headerIs(key.hdr, texts::LABEL_PUBRSA_KEY, sizeof key) && (words == 64 || words == 128);
}

bool holdsKey(const __krv_pubpqc_key& key)
{
    const mldsa_draft::Params* p = mldsa_draft::params(key.level);
    // An unknown level gives null params and fails; the level's key length must fit the key array,
    // which verifyMLDSA relies on.
    return headerIs(key.hdr, texts::LABEL_PUBLIC_MLDSA_KEY, sizeof key) && p != nullptr &&
           p->publicKeyBytes <= sizeof key.key;
}

bool hasKeyHeader(const __krv_pubrsa_key& key) { return CmnHdr::opens(&key.hdr, texts::LABEL_PUBRSA_KEY); }

bool hasKeyHeader(const __krv_pubpqc_key& key) { return CmnHdr::opens(&key.hdr, texts::LABEL_PUBLIC_MLDSA_KEY); }

bool verifyRSAPSS(const __krv_pubrsa_key& key, const unsigned char digest[32], const unsigned char* sig, size_t sigLen)
{
    if (!holdsKey(key)) return false;
    const size_t len = key.n_words.get() * 4;
    // The signature must be exactly the modulus length: 256 bytes for a 64-word key.
    if (sig == nullptr || sigLen != len) return false;

    // The block holds N least significant byte first; the library reads it most significant first.
    unsigned char n[sizeof key.n];
    // With len 256: n[0] = key.n[255] and n[255] = key.n[0].
    for (size_t i = 0; i < len; ++i) n[i] = key.n[len - 1 - i];
    const uint32_t e = key.e.get();
    const unsigned char eBytes[4] = {static_cast<unsigned char>(e >> 24), static_cast<unsigned char>(e >> 16),
                                     static_cast<unsigned char>(e >> 8), static_cast<unsigned char>(e)};

    // PSA is initialised on every call, before any library key work.
    if (psa_crypto_init() != PSA_SUCCESS) return false;
    RSAPublic rsa;
    if (mbedtls_rsa_import_raw(rsa.get(), n, len, nullptr, 0, nullptr, 0, nullptr, 0, eBytes, sizeof eBytes) != 0 ||
        mbedtls_rsa_complete(rsa.get()) != 0 || mbedtls_rsa_check_pubkey(rsa.get()) != 0 ||
        mbedtls_rsa_get_len(rsa.get()) != len) {
        return false;
    }
    // SHA-256 serves both as the digest and as MGF1's hash, and a 32-byte salt is expected.
    return mbedtls_rsa_rsassa_pss_verify_ext(rsa.get(), MBEDTLS_MD_SHA256, 32, digest, MBEDTLS_MD_SHA256, 32, sig) == 0;
}

bool verifyMLDSA(const __krv_pubpqc_key& key, const unsigned char* msg, size_t len, const unsigned char* sig,
                 size_t sigLen)
{
    if (!holdsKey(key)) return false;
    // params() cannot be null here, because holdsKey already checked the level.
    return mldsa_draft::verify(key.level, sig, sigLen, msg, len, key.key, mldsa_draft::params(key.level)->publicKeyBytes) == 0;
}

std::shared_ptr<const __krv_pubrsa_key> publicKeyOf(const RSABase& key)
{
    // A key length of zero means nothing is loaded, so no block is made.
    if (key.keyLength() == 0) return nullptr;
    auto block = std::make_shared<__krv_pubrsa_key>();
    key.exportPublicKey(block.get());
    return block;
}

std::shared_ptr<const __krv_pubpqc_key> publicKeyOf(PQCBase& key)
{
    auto block = std::make_shared<__krv_pubpqc_key>();
    key.exportPublicKey(block.get());
    return block;
}

}  // namespace helper
