#include "image/BlobBL2Core.h"

#include "image/FixedLayout.h"

namespace image {

BlobBL2CoreFixed::BlobBL2CoreFixed(const char* family, uint64_t total, uint64_t payload, const data::KRVScheme& scheme)
    : PayloadBlockFixed(total, payload)
{
    requireFixedScheme(family, "BL2 core blob", scheme);
    checkTotal(0x440);
}

}  // namespace image
