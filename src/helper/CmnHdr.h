#pragma once

#include <cstdint>

namespace helper {

// The common header "#QZR" + type id that opens key blocks, certificate parts and partial-hash
// records, and the data-unit identifiers made from "DUID/..." labels.
class CmnHdr {
public:
    static constexpr uint32_t kMagic = 0x525A5123;  // the bytes "#QZR"

    virtual ~CmnHdr() = default;

    // Writes the magic at bytes 0..3 and the label's type id at bytes 4..7 of dst; the caller
    // writes the zero word and the size word.
    static void write(void* dst, const char* label);
    // Whether the bytes at src open with the magic and the label's type id.
    static bool opens(const void* src, const char* label);
    // The first 4 bytes of SHA-256(label) read as a little-endian number.
    static uint32_t typeId(const char* label);
    // The full 32-byte SHA-256 of a DUID label (also a key-ladder input).
    static void duidHash(unsigned char out[32], const char* label);
    // The 16-byte DUID written into structures: the first half of the DUID hash.
    static void duid(unsigned char out[16], const char* label);
};

}  // namespace helper
