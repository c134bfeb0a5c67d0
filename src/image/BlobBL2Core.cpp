/*
 * Builds the fixed-layout BL2 core blob for ardo, corv and dask from the family table; the run
 * ends unless both chains use "rsa,none".
 */
#include "image/BlobBL2Core.h"

#include "image/Families.h"
#include "image/FixedLayout.h"

namespace image {

BlobBL2CoreFixed::BlobBL2CoreFixed(int32_t family, const data::KRVScheme& scheme)
    : PayloadBlockFixed(krvFamily(family).fixed.bl2CoreSize, krvFamily(family).bl2CorePayloadSize)
{
    VORN_INVARIANT(krvFamily(family).fixedLayout);
    requireFixedScheme(krvFamily(family).word, "BL2 core blob", scheme);
    checkTotal(0x440);
}

}  // namespace image
