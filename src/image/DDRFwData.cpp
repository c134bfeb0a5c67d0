/*
 * Builds the fixed-layout DDR firmware block for ardo, corv and dask from the family table; the
 * run ends unless the chipset half is "rsa,none".
 */
#include "image/DDRFwData.h"

#include "image/Families.h"
#include "image/FixedLayout.h"

namespace image {

DDRFwDataFixed::DDRFwDataFixed(int32_t family, const data::AuthScheme& chipset)
    : PayloadBlockFixed(krvFamily(family).fixed.ddrFwSize, krvFamily(family).profile.ddrFwPayloadSize)
{
    VORN_INVARIANT(krvFamily(family).fixedLayout);
    requireFixedChipsetScheme(krvFamily(family).word, "DDR firmware and data", chipset);
    checkTotal(0x230);
}

}  // namespace image
