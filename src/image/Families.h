#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "data/AuthScheme.h"
#include "data/Invariant.h"
#include "image/profile/KRVFamily.h"

namespace image {

// The row of a family index; the index must be one of 0 to 6.
inline const profile::KRVFamilyRow& krvFamily(int32_t family)
{
    VORN_INVARIANT(family >= 0 && family < profile::KRV_FAMILY_COUNT);
    return profile::krvFamilies[static_cast<size_t>(family)];
}

// The word of a family index; null outside 0 to 6.
inline const char* krvFamilyWord(int32_t family)
{
    return family >= 0 && family < profile::KRV_FAMILY_COUNT ? krvFamily(family).word : nullptr;
}

// The family index of a "krv-family" word; -1 for a word no family has.
inline int32_t krvFamilyIndex(const char* word)
{
    for (const profile::KRVFamilyRow& row : profile::krvFamilies) {
        if (std::strcmp(word, row.word) == 0) return row.index;
    }
    return -1;
}

// Allowed BL2E payload sizes; entry 0 is the size used when no BL2E payload file is given.
// fenn, elvo and gral replace entry 0 by their own BL2E payload size.
inline constexpr std::array<uint32_t, 4> allowedBl2ePayloadSizes = {0x10000, 0x20000, 0x40000, 0x100000};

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

// Whether a family lays its images out with those fixed constants (its row says so).
inline bool hasFixedLayout(int32_t family) { return krvFamily(family).fixedLayout; }

}  // namespace image
