#pragma once

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/pk.h>

#include "helper/RSABase.h"

namespace helper {

// An RSA signer over a key file: private keys (PEM or DER, no password) sign; public key files
// only give the public-key block. Only 2048- and 4096-bit keys are accepted.
// The private numbers stay inside the mbedTLS context, which wipes them when freed.
class RSAKey : public RSABase {
public:
    RSAKey();
    ~RSAKey() override;
    RSAKey(const RSAKey&) = delete;
    RSAKey& operator=(const RSAKey&) = delete;

    int load(const char* path, bool isPublic) override;
    int signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len) override;
    int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32]) override;

private:
    mbedtls_pk_context pk_;
    mbedtls_entropy_context entropy_;
    mbedtls_ctr_drbg_context drbg_;
};

}  // namespace helper
