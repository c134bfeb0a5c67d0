#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "data/krvblob/ItemAuthDbl.h"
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

// DDR-firmware FIP: every slot of slotSize bytes opens with a data block of blockSize bytes that
// ends in its checksum; slotNames gives the slots' names, one per slot.
IntegrityFault checkDDRFwFIP(std::span<const unsigned char> fip, uint64_t slotSize, uint64_t blockSize,
                             std::span<const char* const> slotNames);

// Ready-made BL40/BL31/BL32 read into a blob item: the checksum of its data part.
IntegrityFault checkDeviceFIPBlob(const data::krvblob::ItemAuthDbl& blob);

// Device FIP header: its checksum, then every image entry of the table of contents lies within a
// device FIP of fipSize bytes (offset + size, without wrapping).
IntegrityFault checkDeviceFIPHeader(DeviceFIPHeaderBase& header, uint64_t fipSize);

}  // namespace image
