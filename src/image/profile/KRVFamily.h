#pragma once

#include <array>
#include <cstdint>

namespace profile {

// The five sizes (bytes) that lay out the external start-up parameters of a profile family and
// their device-init, chipset-init and DDR-firmware parts.
struct FamilyProfile {
    uint64_t rsvd1Size;               // field "rsvd_1"
    uint64_t rsvd2Size;               // field "rsvd_2"
    uint64_t deviceInitSize;          // device-init parameters (raw bytes)
    uint64_t chipsetInitPayloadSize;  // payload of the chipset-init parameters block
    uint64_t ddrFwPayloadSize;        // payload of the DDR-firmware data block
};

// Chip family indexes, as the create-boot-blobs driver derives them from "krv-family".
enum KRVFamilyIndex : int32_t {
    KRV_FAMILY_ARDO = 0,
    KRV_FAMILY_BELM = 1,
    KRV_FAMILY_CORV = 2,
    KRV_FAMILY_DASK = 3,
    KRV_FAMILY_FENN = 4,
    KRV_FAMILY_ELVO = 5,
    KRV_FAMILY_GRAL = 6,
    KRV_FAMILY_COUNT = 7,
};

// Sizes (bytes) of the families whose images are laid out with constants (ardo, corv, dask), all
// made for "rsa,none" on both chains; zero for the item-backed families.
struct FixedLayoutSizes {
    uint64_t espSize;          // external start-up parameters
    uint64_t deviceInitAt;     // offsets of the sub-images inside them
    uint64_t chipsetInitAt;
    uint64_t ddrFwAt;
    uint64_t chipsetInitSize;  // the chipset-init block: nonce, payload and trailer
    uint64_t ddrFwSize;        // the DDR-firmware block: nonce, payload and trailer
    uint64_t bl2CoreSize;      // the BL2 core blob; also the block's "sz_bl2"
};

// What differs from one chip family to the next, one row per family.
struct KRVFamilyRow {
    int32_t index;
    const char* word;          // the "krv-family" word
    bool hasProfileType;       // profile::KRVFamily<Word> exists
    bool fixedLayout;          // laid out with constants: any scheme but "rsa,none" on both chains is refused
    bool chipsetLvl2InBlob;    // fenn keeps its chipset level-2 certificate outside the first boot blob
    // The layout record: the profile type's, or for a fixed family the record its constants equal.
    FamilyProfile profile;
    // Payload lengths of the BL2 core, BL2E and BL2X blobs (for the fixed families those their
    // constant blob sizes imply).
    uint64_t bl2CorePayloadSize;
    uint64_t bl2ePayloadSize;
    uint64_t bl2xPayloadSize;
    // Total-area constants; what they mean depends on the family:
    //   ardo, corv, dask: the base of each entry, one per allowed BL2E payload size (the five
    //     "rsa,none" certificates, the fixed BL2 core, the trailing SHA-256, the fixed BL2E blob,
    //     plus the growth of the BL2E payload over 0x10000);
    //   belm: the increment of each entry over entry 0;
    //   gral: the first-boot-blob allowance, then the allowed BL2E payload sizes 1 to 3;
    //   fenn, elvo: none (their entries come from item sizes alone).
    std::array<uint32_t, 4> totalArea;
    FixedLayoutSizes fixed;
};

inline constexpr std::array<KRVFamilyRow, KRV_FAMILY_COUNT> krvFamilies = {{
    {KRV_FAMILY_ARDO, "ardo", true, true, true, {0x34, 0x3C0, 0x7000, 0x1000, 0x15000},
     0x1F3A0, 0x10000, 0x10000, {0x33C80, 0x43C80, 0x63C80, 0x123C80},
     {0x1DFF0, 0x580, 0x7940, 0x8B80, 0x1240, 0x15240, 0x1F7F0}},
    {KRV_FAMILY_BELM, "belm", true, false, true, {0x34, 0x3C0, 0x1000, 0x800, 0},
     0x24BA0, 0x10000, 0x10000, {0, 0x10000, 0x30000, 0xF0000}, {}},
    {KRV_FAMILY_CORV, "corv", false, true, true, {0x34, 0x3C0, 0x7000, 0x2000, 0x34000},
     0x233A0, 0x10000, 0x10000, {0x37C80, 0x47C80, 0x67C80, 0x127C80},
     {0x3DFF0, 0x580, 0x7940, 0x9B80, 0x2240, 0x34240, 0x237F0}},
    {KRV_FAMILY_DASK, "dask", false, true, true, {0x34, 0x3C0, 0x2000, 0x800, 0},
     0x2CBA0, 0x10000, 0x10000, {0x41480, 0x51480, 0x71480, 0x131480},
     {0x37F0, 0x580, 0x2940, 0x3380, 0xA40, 0x240, 0x2CFF0}},
    {KRV_FAMILY_FENN, "fenn", true, false, false, {0x34, 0x3C0, 0x1000, 0x800, 0},
     0x20BA0, 0x10000, 0x10000, {}, {}},
    {KRV_FAMILY_ELVO, "elvo", true, false, true, {0x34, 0x3C0, 0x2000, 0x800, 0},
     0x2CBA0, 0x18000, 0x18000, {}, {}},
    {KRV_FAMILY_GRAL, "gral", true, false, true, {0x34, 0x1E0, 0x1C00, 0x800, 0},
     0x31760, 0x18000, 0x18000, {0x42800, 0x20000, 0x40000, 0x100000}, {}},
}};

constexpr bool rowsInIndexOrder()
{
    for (size_t i = 0; i < krvFamilies.size(); ++i) {
        if (krvFamilies[i].index != static_cast<int32_t>(i)) return false;
    }
    return true;
}
static_assert(rowsInIndexOrder());

// A profile type: the row of one family whose layouts come from item trees, as the layout items
// read it (ardo's only feeds belm's total-area computation).
template <int32_t I>
struct KRVFamilyType {
    static_assert(krvFamilies[I].hasProfileType);
    static constexpr int32_t index = I;
    static constexpr const char* word = krvFamilies[I].word;
    static constexpr FamilyProfile profile = krvFamilies[I].profile;
    static constexpr uint64_t bl2CorePayloadSize = krvFamilies[I].bl2CorePayloadSize;
    static constexpr uint64_t bl2ePayloadSize = krvFamilies[I].bl2ePayloadSize;
    static constexpr uint64_t bl2xPayloadSize = krvFamilies[I].bl2xPayloadSize;
};

struct KRVFamilyArdo : KRVFamilyType<KRV_FAMILY_ARDO> {};
struct KRVFamilyBelm : KRVFamilyType<KRV_FAMILY_BELM> {};
struct KRVFamilyFenn : KRVFamilyType<KRV_FAMILY_FENN> {};
struct KRVFamilyElvo : KRVFamilyType<KRV_FAMILY_ELVO> {};
struct KRVFamilyGral : KRVFamilyType<KRV_FAMILY_GRAL> {};

}  // namespace profile
