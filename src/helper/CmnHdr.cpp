/*
 * Derives the common header's type id and the data-unit identifiers from the SHA-256 of a label.
 * It also writes or checks the header's opening eight bytes: the magic followed by the type id.
 */
#include "helper/CmnHdr.h"

#include <cstring>

#include "data/Endian.h"
#include "helper/Hash.h"

namespace helper {

uint32_t CmnHdr::typeId(const char* label)
{
    unsigned char digest[32];
    Hash::sha256(digest, label, std::strlen(label));
    // Reads digest bytes 0..3 as little-endian. A digest opening 0xAB 0xCD 0x12 0x34 gives
    // 0x3412CDAB.
    return data::loadLE32(digest);
}

void CmnHdr::write(void* dst, const char* label)
{
    auto* p = static_cast<unsigned char*>(dst);
    data::storeLE32(p, kMagic);
    data::storeLE32(p + 4, typeId(label));
}

bool CmnHdr::opens(const void* src, const char* label)
{
    const auto* p = static_cast<const unsigned char*>(src);
    // Both words must match. The label is hashed again on every call.
    return data::loadLE32(p) == kMagic && data::loadLE32(p + 4) == typeId(label);
}

void CmnHdr::duidHash(unsigned char out[32], const char* label)
{
    Hash::sha256(out, label, std::strlen(label));
}

void CmnHdr::duid(unsigned char out[16], const char* label)
{
    unsigned char h[32];
    duidHash(h, label);
    // Keeps the first 16 of the 32 hash bytes.
    std::memcpy(out, h, 16);
}

}  // namespace helper
