#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<unsigned char>;

// SHA-256 straight from mbedTLS (independent of the tool's hashing helpers).
Bytes sha256(const void* p, size_t n);
inline Bytes sha256(const std::string& s) { return sha256(s.data(), s.size()); }
inline Bytes sha256(const Bytes& b) { return sha256(b.data(), b.size()); }

// Bytes [from, to) of b.
inline Bytes slice(const Bytes& b, size_t from, size_t to) { return Bytes(b.begin() + from, b.begin() + to); }

// Little-endian words read at byte `at`.
inline uint32_t le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint64_t le64(const Bytes& b, size_t at) { return le32(b, at) | uint64_t(le32(b, at + 4)) << 32; }

// Four 32-bit words, little-endian (a signature control, for example).
Bytes le32x4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

// The default signature control: 0, 0xFFFFFFFF, 0, 0xFFFFFFFF.
inline Bytes defaultControl() { return le32x4(0, 0xFFFFFFFF, 0, 0xFFFFFFFF); }

// A reproducible, non-repeating fill for payloads.
Bytes pattern(size_t n, unsigned seed);

// The 200 bytes i * 31 + 7 that the hashing tests' digests (from Python's hashlib) are taken over.
Bytes hashTestInput();

}  // namespace testsupport
