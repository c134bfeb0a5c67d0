/*
 * Builds byte buffers for tests: SHA-256 digests computed directly by mbedTLS, little-endian
 * packing of four words, a seeded fill, and the fixed 200-byte hashing input.
 */
#include "support/Bytes.h"

#include <mbedtls/sha256.h>

namespace testsupport {

Bytes sha256(const void* p, size_t n)
{
    Bytes out(32);
    mbedtls_sha256(static_cast<const unsigned char*>(p), n, out.data(), 0);
    return out;
}

Bytes le32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    Bytes out;
    // Each word goes out low byte first, so le32x4(1, 0, 0, 0) starts 01 00 00 00 and the result
    // is always 16 bytes.
    for (uint32_t v : {a, b, c, d})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
    return out;
}

Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 31 + seed * 17 + (i >> 8)) & 0xFF);
    return b;
}

Bytes hashTestInput()
{
    Bytes d(200);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<unsigned char>(i * 31 + 7);
    return d;
}

}  // namespace testsupport
