/*
 * Checks RSA-PSS signatures and reads moduli directly with mbedTLS. Each call loads the key file
 * afresh into a scoped Key that frees its contexts on exit. Key initializes PSA and seeds a
 * CTR-DRBG from the entropy source. It then parses a public or private key file and throws on
 * failure.
 */
#include "support/RsaVerify.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>
#include <mbedtls/rsa.h>
#include <psa/crypto.h>

#include <stdexcept>

namespace testsupport {

namespace {

struct Key {
    mbedtls_pk_context pk;
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    Key(const std::string& path, bool isPublic)
    {
        psa_crypto_init();
        mbedtls_pk_init(&pk);
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        // The DRBG is seeded before parsing because private-key parsing takes it as its random
        // source.
        if (mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0) != 0) throw std::runtime_error("seed");
        int r = isPublic ? mbedtls_pk_parse_public_keyfile(&pk, path.c_str())
                         : mbedtls_pk_parse_keyfile(&pk, path.c_str(), nullptr, mbedtls_ctr_drbg_random, &drbg);
        if (r != 0) throw std::runtime_error("cannot parse " + path);
    }
    ~Key()
    {
        mbedtls_pk_free(&pk);
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

}  // namespace

bool verifyPss(const std::string& keyPath, bool isPublic, const unsigned char digest[32], const unsigned char* sig,
               size_t sigLen)
{
    Key k(keyPath, isPublic);
    mbedtls_pk_rsassa_pss_options opts{};
    opts.mgf1_hash_id = MBEDTLS_MD_SHA256;
    opts.expected_salt_len = 32;
    // Only a return of 0 counts as valid; an unreadable key throws from Key instead of returning
    // false.
    return mbedtls_pk_verify_ext(MBEDTLS_PK_RSASSA_PSS, &opts, &k.pk, MBEDTLS_MD_SHA256, digest, 32, sig, sigLen) == 0;
}

std::vector<unsigned char> modulusLE(const std::string& keyPath, bool isPublic)
{
    Key k(keyPath, isPublic);
    mbedtls_mpi n;
    mbedtls_mpi_init(&n);
    mbedtls_rsa_export(mbedtls_pk_rsa(k.pk), &n, nullptr, nullptr, nullptr, nullptr);
    // The buffer is sized to the key's byte length, for example 256 for a 2048-bit key. The
    // little-endian write puts the least significant byte at index 0 and pads unused high bytes
    // with zero.
    std::vector<unsigned char> out(mbedtls_rsa_get_len(mbedtls_pk_rsa(k.pk)));
    mbedtls_mpi_write_binary_le(&n, out.data(), out.size());
    mbedtls_mpi_free(&n);
    return out;
}

}  // namespace testsupport
