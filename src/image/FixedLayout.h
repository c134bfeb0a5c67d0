#pragma once

#include "data/AuthScheme.h"

namespace image {

// ardo, corv and dask lay their images out with fixed constants made for "rsa,none". A run under
// another scheme has no layout for them: it ends through the fatal routine, naming the family and
// the image. `image` is the image's name in the message ("BL2 core blob", ...).
void requireFixedChipsetScheme(const char* family, const char* image, const data::AuthScheme& chipset);
void requireFixedScheme(const char* family, const char* image, const data::KRVScheme& scheme);

}  // namespace image
