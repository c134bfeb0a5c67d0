#include "image/ChipsetInitParams.h"

#include "image/FixedLayout.h"

namespace image {

ChipsetInitParamsFixed::ChipsetInitParamsFixed(const char* family, uint64_t total, uint64_t payload, const data::AuthScheme& chipset)
    : PayloadBlockFixed(total, payload)
{
    requireFixedChipsetScheme(family, "chipset-init parameters", chipset);
    checkTotal(0x230);
}

}  // namespace image
