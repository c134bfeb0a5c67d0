#pragma once

#include "image/DeviceFIPHeaderRecord.h"

namespace image {

// Full header layout, 0x8000 bytes: a copy of the full template with six certificate slots
// entered in the table of contents. It has no header item, so it hands out no certificate pairs.
class DeviceFIPHeaderFull : public DeviceFIPHeaderRecord<__device_fip_header_full> {
public:
    DeviceFIPHeaderFull(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn);
};

}  // namespace image
