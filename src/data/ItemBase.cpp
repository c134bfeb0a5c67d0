/*
 * Implements allocate, which resizes the item's own buffer to size(), zeroed, and binds the item
 * to it when needed.
 */
#include "data/ItemBase.h"

namespace data {

bool ItemBase::allocate(bool attachNow)
{
    // Checked before the resize, since resizing may move the storage and leave data_ pointing at
    // the old bytes.
    const bool boundToOwn = data_ != nullptr && data_ == own_.data();
    const uint64_t n = size();
    own_.resize(n);
    if (attachNow || boundToOwn) {
        return attach(own_.data(), n);
    }
    return true;
}

}  // namespace data
