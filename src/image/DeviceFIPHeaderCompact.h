#pragma once

#include "image/DeviceFIPHeaderRecord.h"

namespace image {

// Compact header layout, 0x2000 bytes: a copy of the compact template with two certificate slots
// (blxx, krnl) entered in the table of contents. It has no header item, so it hands out no certificate pairs.
class DeviceFIPHeaderCompact : public DeviceFIPHeaderRecord<__device_fip_header_compact> {
public:
    DeviceFIPHeaderCompact(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn);
};

}  // namespace image
