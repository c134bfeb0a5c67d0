/*
 * Keeps a 128- or 256-bit AES key in a fixed store that is wiped on destruction. It runs AES-CBC
 * over that key with a zero IV and a fresh mbedTLS context per call. A wrong key size, a length
 * that is not a multiple of 16 or any mbedTLS error prints a message and ends the run.
 */
#include "helper/ProtKey.h"

#include <cstdio>
#include <cstdlib>

#include <mbedtls/aes.h>
#include <mbedtls/platform_util.h>

#include "helper/Failure.h"

namespace helper {

namespace {

[[noreturn]] void keySizeError(uint32_t bits)
{
    // stdout is flushed first so that the error line follows any output already printed.
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: incorrect keysize (%d)\n", static_cast<int>(bits));
    helper::Failure::exitRun();
}

// Owns an AES context for one operation; the expanded key schedule is wiped on free.
class AesContext {
public:
    AesContext() { mbedtls_aes_init(&ctx_); }
    ~AesContext() { mbedtls_aes_free(&ctx_); }
    AesContext(const AesContext&) = delete;
    AesContext& operator=(const AesContext&) = delete;
    mbedtls_aes_context* get() { return &ctx_; }

private:
    mbedtls_aes_context ctx_;
};

}  // namespace

ProtKey::ProtKey(int bits) : bits_(static_cast<uint32_t>(bits))
{
    if (bits != 128 && bits != 256) {
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: only key size %d is not supported (must be 128 or 256)\n", bits);
        helper::Failure::exitRun();
    }
}

ProtKey::~ProtKey() { mbedtls_platform_zeroize(store_, sizeof store_); }

unsigned char* ProtKey::key()
{
    if (bits_ != 128 && bits_ != 256) keySizeError(bits_);
    return store_;
}

const unsigned char* ProtKey::key() const
{
    if (bits_ != 128 && bits_ != 256) keySizeError(bits_);
    return store_;
}

void ProtKey::crypt(const unsigned char* in, unsigned char* out, size_t len, int mode) const
{
    const unsigned char* k = key();
    // The context lives only for this call, and its destructor frees it.
    AesContext aes;
    int r = mode == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(aes.get(), k, bits_)
                                        : mbedtls_aes_setkey_dec(aes.get(), k, bits_);
    // The IV starts at zero on every call, so calls do not chain and the same bytes under the same
    // key always encrypt alike. For example, 48 bytes are three chained blocks, while 20 bytes end
    // the run.
    unsigned char iv[16] = {};
    // mbedTLS refuses a length that is not a multiple of 16 before it writes anything.
    if (r == 0 && len % 16 == 0) r = mbedtls_aes_crypt_cbc(aes.get(), mode, len, iv, in, out);
    else if (r == 0) r = MBEDTLS_ERR_AES_INVALID_INPUT_LENGTH;
    if (r != 0) {
        std::fflush(stdout);
        std::fputs("ERROR: fail on AES encrypt/decrypt\n", stderr);
        helper::Failure::exitRun();
    }
}

void ProtKey::encrypt(const unsigned char* in, unsigned char* out, size_t len) const
{
    crypt(in, out, len, MBEDTLS_AES_ENCRYPT);
}

void ProtKey::decrypt(const unsigned char* in, unsigned char* out, size_t len) const
{
    crypt(in, out, len, MBEDTLS_AES_DECRYPT);
}

}  // namespace helper
