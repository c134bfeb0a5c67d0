/*
 * Builds the fixed-layout chipset-init parameters block for ardo, corv and dask from the family
 * table; the run ends unless the chipset half is "rsa,none".
 */
#include "image/ChipsetInitParams.h"

#include "image/Families.h"
#include "image/FixedLayout.h"

namespace image {

ChipsetInitParamsFixed::ChipsetInitParamsFixed(int32_t family, const data::AuthScheme& chipset)
    : PayloadBlockFixed(krvFamily(family).fixed.chipsetInitSize, krvFamily(family).profile.chipsetInitPayloadSize)
{
    VORN_INVARIANT(krvFamily(family).fixedLayout);
    requireFixedChipsetScheme(krvFamily(family).word, "chipset-init parameters", chipset);
    checkTotal(0x230);
}

}  // namespace image
