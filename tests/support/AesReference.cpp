/*
 * Computes reference values with plain mbedTLS AES so tests can check the code under test against
 * them. ladderProtKey hashes the DUID label and splits the EPK pair into the three 32-byte inputs
 * of keyLadder, which runs three rounds of AES-128 ECB decryption over a 32-byte state.
 * aesCbcDecrypt stands apart from the ladder: it decrypts with AES-256 in CBC mode and an all-zero
 * IV.
 */
#include "support/AesReference.h"

#include <mbedtls/aes.h>

#include <cstring>

#include "support/Bytes.h"

namespace testsupport {

std::vector<unsigned char> keyLadder(const std::vector<unsigned char>& root, const unsigned char* k1,
                                     const unsigned char* k2, const unsigned char* k3)
{
    // The state starts as a copy of root, and both of its 16-byte halves are read as keys, so root
    // must hold at least 32 bytes.
    std::vector<unsigned char> state = root;
    for (const unsigned char* k : {k1, k2, k3}) {
        for (int half = 0; half < 2; ++half) {
            mbedtls_aes_context ctx;
            mbedtls_aes_init(&ctx);
            // Half 0 of the state keys the decryption of k[0..15] and half 1 keys that of
            // k[16..31]; each output replaces the key half that made it, so the next round is
            // keyed by the new state.
            mbedtls_aes_setkey_dec(&ctx, state.data() + 16 * half, 128);
            unsigned char out[16];
            mbedtls_aes_crypt_ecb(&ctx, MBEDTLS_AES_DECRYPT, k + 16 * half, out);
            mbedtls_aes_free(&ctx);
            std::memcpy(state.data() + 16 * half, out, 16);
        }
    }
    return state;
}

std::vector<unsigned char> ladderProtKey(const std::vector<unsigned char>& root, const std::string& duidLabel,
                                         const std::vector<unsigned char>& epkPair)
{
    // The DUID label's SHA-256 is k1; the EPK pair supplies k2 from bytes 0 to 31 and k3 from
    // bytes 32 to 63, so it must be at least 64 bytes.
    return keyLadder(root, sha256(duidLabel).data(), epkPair.data(), epkPair.data() + 32);
}

std::vector<unsigned char> aesCbcDecrypt(const std::vector<unsigned char>& key, std::vector<unsigned char> data)
{
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    mbedtls_aes_setkey_dec(&ctx, key.data(), 256);
    // The IV starts at zero, and mbedtls_aes_crypt_cbc advances it in place.
    unsigned char iv[16] = {};
    std::vector<unsigned char> out(data.size());
    mbedtls_aes_crypt_cbc(&ctx, MBEDTLS_AES_DECRYPT, data.size(), iv, data.data(), out.data());
    mbedtls_aes_free(&ctx);
    return out;
}

}  // namespace testsupport
