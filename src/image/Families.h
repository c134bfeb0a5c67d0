#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "data/AuthScheme.h"
#include "image/profile/KRVFamily.h"

namespace image {

// The "krv-family" words, by family index.
inline constexpr std::array<const char*, profile::KRV_FAMILY_COUNT> krvFamilyWords = {
    "ardo", "belm", "corv", "dask", "fenn", "elvo", "gral"};

// The word of a family index; null outside 0 to 6.
inline const char* krvFamilyWord(int32_t family)
{
    return family >= 0 && family < profile::KRV_FAMILY_COUNT ? krvFamilyWords[static_cast<size_t>(family)]
                                                             : nullptr;
}

// The family index of a "krv-family" word; -1 for a word no family has.
inline int32_t krvFamilyIndex(const char* word)
{
    for (size_t i = 0; i < krvFamilyWords.size(); ++i) {
        if (std::strcmp(word, krvFamilyWords[i]) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// Allowed BL2E payload sizes; entry 0 is the size used when no BL2E payload file is given.
// fenn, elvo and gral replace entry 0 by their own BL2E payload size.
inline constexpr std::array<uint32_t, 4> allowedBl2ePayloadSizes = {0x10000, 0x20000, 0x40000, 0x100000};

// Total-area bases of the fixed families, one per allowed BL2E payload size: the five "rsa,none"
// certificates (0x2000), the fixed BL2 core, the trailing SHA-256, the fixed BL2E blob, plus the
// growth of the BL2E payload over 0x10000.
inline constexpr std::array<uint32_t, 4> totalAreaBaseArdo = {0x33C80, 0x43C80, 0x63C80, 0x123C80};
inline constexpr std::array<uint32_t, 4> totalAreaBaseCorv = {0x37C80, 0x47C80, 0x67C80, 0x127C80};
inline constexpr std::array<uint32_t, 4> totalAreaBaseDask = {0x41480, 0x51480, 0x71480, 0x131480};
// belm: increments of entries 1 to 3 over entry 0.
inline constexpr std::array<uint32_t, 3> totalAreaIncrementsBelm = {0x10000, 0x30000, 0xF0000};
// gral: the first-boot-blob allowance, then the allowed BL2E payload sizes 1 to 3.
inline constexpr std::array<uint32_t, 4> totalAreaGral = {0x42800, 0x20000, 0x40000, 0x100000};

// The scheme pair of reference sizes: "rsa,mldsa-draft1" on both chains.
inline data::KRVScheme fullScheme()
{
    data::KRVScheme s;
    s.chipset = data::AuthScheme{0, data::AUTH_ALGO_RSA, data::AUTH_ALGO_MLDSA_DRAFT1};
    s.device = s.chipset;
    return s;
}

// The scheme pair the fixed layouts (ardo, corv, dask) are made for: "rsa,none" on both chains.
inline data::KRVScheme defaultScheme() { return data::KRVScheme{}; }

// Whether a family lays its images out with those fixed constants (ardo, corv, dask).
inline bool hasFixedLayout(int32_t family)
{
    return family == profile::KRV_FAMILY_ARDO || family == profile::KRV_FAMILY_CORV || family == profile::KRV_FAMILY_DASK;
}

}  // namespace image
