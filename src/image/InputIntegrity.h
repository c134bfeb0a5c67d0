#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/AuthScheme.h"
#include "data/krvblob/ItemAuthDbl.h"
#include "image/BB1st.h"
#include "image/DeviceFIPHeaderBase.h"

namespace image {

// Integrity checks of the files a run takes in (templates, reference and ready-made blobs, the
// device FIP header template): only what the format itself carries. Each returns, for the
// driver's ERROR line, which block failed and how ("the checksum of the data block in slot
// 'DDR4 2D' does not match its bytes"); nothing when every check holds.
using IntegrityFault = std::optional<std::string>;

// The last 32 bytes are the SHA-256 of the bytes before them. block names the block in the fault:
// first boot blob (whole file), BL2E (its data block from 0x2000), BL2X (whole file).
IntegrityFault checkBlockChecksum(std::span<const unsigned char> block, const std::string& name);

// A doubly signed data block with nonce and checksum laid out under the pair (BL2E from 0x2000,
// BL2X): its checksum, then its DUID field against the label.
IntegrityFault checkDoubleBlock(std::span<const unsigned char> block, const data::KRVScheme& scheme,
                                const std::string& duidLabel, const std::string& name);

// DDR-firmware FIP: every slot of slotSize bytes opens with a doubly signed data block (nonce and
// checksum) of blockSize bytes under the pair: its checksum, then its DUID against the label
// duidPrefix + the slot's name; slotNames gives the slots' names, one per slot.
IntegrityFault checkDDRFwFIP(std::span<const unsigned char> fip, uint64_t slotSize, uint64_t blockSize,
                             std::span<const char* const> slotNames, const data::KRVScheme& scheme,
                             const std::string& duidPrefix);

// Ready-made BL40/BL31/BL32 read into a blob item: the checksum of its data part, then its DUID.
IntegrityFault checkDeviceFIPBlob(const data::krvblob::ItemAuthDbl& blob, const std::string& duidLabel);

// A first boot blob taken in whole (template or reference), laid out by `image` under its pair: the
// DUID of each data block whose trailer a run keeps (chipset initialisation parameters, DDR
// firmware and data, BL2). Its trailing checksum is checkBlockChecksum's.
IntegrityFault checkFirstBootBlobBlocks(const BB1st& image);

// A device FIP header taken in whole (the chipset or the device header template): its checksum,
// then its DUID, which every header this tool writes carries, signed or not, where the run's device
// half lays it. With anyDeviceHalf, a header laid out under another device half passes too (its
// trailer is made anew); without, it is named as such.
IntegrityFault checkFIPHeaderBlock(DeviceFIPHeaderBase& header, bool anyDeviceHalf);

// Device FIP header template: checkFIPHeaderBlock, then every image entry of the table of contents
// lies within a device FIP of fipSize bytes (offset + size, without wrapping).
IntegrityFault checkDeviceFIPHeader(DeviceFIPHeaderBase& header, uint64_t fipSize);

// Where one image of the device FIP lies, as a table-of-contents entry records it.
struct TocPlace {
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The table of contents of a header that is written out as it is: each entry (bl30, bl40, bl31,
// bl32, bl33) must record where this run lays that blob, else the device loads the wrong bytes.
IntegrityFault checkTocMatchesLayout(DeviceFIPHeaderBase& header, std::span<const TocPlace, 5> layout);

}  // namespace image
