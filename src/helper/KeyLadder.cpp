/*
 * Runs the key ladder with two AES-128 keys, one per half of the 256-bit state, each advanced by
 * decrypting one 16-byte half of each input. derive wraps the ladder for ProtKey objects and wipes
 * its stack copies afterwards.
 */
#include "helper/KeyLadder.h"

#include <cstring>
#include <initializer_list>

#include <mbedtls/platform_util.h>

#include "helper/Failure.h"
#include "helper/ProtKey.h"

namespace helper {

void KeyLadder::ladder(unsigned char result[32], const unsigned char root[32], const unsigned char k1[32],
                       const unsigned char k2[32], const unsigned char k3[32])
{
    ProtKey low(128);
    ProtKey high(128);
    std::memcpy(low.key(), root, 16);
    std::memcpy(high.key(), root + 16, 16);
    unsigned char block[16];
    for (const unsigned char* k : {k1, k2, k3}) {
        // A 16-byte CBC decryption with the zero IV equals one plain AES block decryption, so the
        // new half depends only on the old half and on this input half.
        low.decrypt(k, block, 16);
        std::memcpy(low.key(), block, 16);
        high.decrypt(k + 16, block, 16);
        std::memcpy(high.key(), block, 16);
    }
    std::memcpy(result, low.key(), 16);
    std::memcpy(result + 16, high.key(), 16);
    mbedtls_platform_zeroize(block, sizeof block);
}

void KeyLadder::derive(ProtKey& out, const ProtKey& root, const unsigned char k1[32], const unsigned char k2[32],
                       const unsigned char k3[32])
{
    if (root.bits() != 256 || out.bits() != 256) Failure::fatal("key size must be 256");
    unsigned char rootCopy[32];
    unsigned char result[32];
    std::memcpy(rootCopy, root.key(), 32);
    ladder(result, rootCopy, k1, k2, k3);
    std::memcpy(out.key(), result, 32);
    mbedtls_platform_zeroize(rootCopy, sizeof rootCopy);
    mbedtls_platform_zeroize(result, sizeof result);
}

}  // namespace helper
