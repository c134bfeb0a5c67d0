#include "image/DDRFwData.h"

#include "image/FixedLayout.h"

namespace image {

DDRFwDataFixed::DDRFwDataFixed(const char* family, uint64_t total, uint64_t payload, const data::AuthScheme& chipset)
    : PayloadBlockFixed(total, payload)
{
    requireFixedChipsetScheme(family, "DDR firmware and data", chipset);
    checkTotal(0x230);
}

}  // namespace image
