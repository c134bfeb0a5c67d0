#pragma once

#include <stdexcept>

#include "data/ItemBase.h"

namespace image {

// Address of an item's bytes for an accessor; reading an item that is not attached is a
// data-model error that nothing catches.
inline unsigned char* attachedAddress(const data::ItemBase& item)
{
    if (!item.attached()) throw std::runtime_error("ERROR: nullptr");
    return item.address();
}

}  // namespace image
