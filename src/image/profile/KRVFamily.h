#pragma once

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

// Profile types: one per family whose layouts come from item trees (ardo's only feeds belm's
// total-area computation). Blob payload lengths (bytes) are those the blob items are sized with;
// ardo has no BL2E or BL2X item, so its profile names no such length.
struct KRVFamilyArdo {
    static constexpr int32_t index = KRV_FAMILY_ARDO;
    static constexpr const char* word = "ardo";
    static constexpr FamilyProfile profile{0x34, 0x3C0, 0x7000, 0x1000, 0x15000};
    static constexpr uint64_t bl2CorePayloadSize = 0x1F3A0;
};

struct KRVFamilyBelm {
    static constexpr int32_t index = KRV_FAMILY_BELM;
    static constexpr const char* word = "belm";
    static constexpr FamilyProfile profile{0x34, 0x3C0, 0x1000, 0x800, 0};
    static constexpr uint64_t bl2CorePayloadSize = 0x24BA0;
    static constexpr uint64_t bl2ePayloadSize = 0x10000;
    static constexpr uint64_t bl2xPayloadSize = 0x10000;
};

struct KRVFamilyFenn {
    static constexpr int32_t index = KRV_FAMILY_FENN;
    static constexpr const char* word = "fenn";
    static constexpr FamilyProfile profile{0x34, 0x3C0, 0x1000, 0x800, 0};
    static constexpr uint64_t bl2CorePayloadSize = 0x20BA0;
    static constexpr uint64_t bl2ePayloadSize = 0x10000;
    static constexpr uint64_t bl2xPayloadSize = 0x10000;
};

struct KRVFamilyElvo {
    static constexpr int32_t index = KRV_FAMILY_ELVO;
    static constexpr const char* word = "elvo";
    static constexpr FamilyProfile profile{0x34, 0x3C0, 0x2000, 0x800, 0};
    static constexpr uint64_t bl2CorePayloadSize = 0x2CBA0;
    static constexpr uint64_t bl2ePayloadSize = 0x18000;
    static constexpr uint64_t bl2xPayloadSize = 0x18000;
};

struct KRVFamilyGral {
    static constexpr int32_t index = KRV_FAMILY_GRAL;
    static constexpr const char* word = "gral";
    static constexpr FamilyProfile profile{0x34, 0x1E0, 0x1C00, 0x800, 0};
    static constexpr uint64_t bl2CorePayloadSize = 0x31760;
    static constexpr uint64_t bl2ePayloadSize = 0x18000;
    static constexpr uint64_t bl2xPayloadSize = 0x18000;
};

}  // namespace profile
