/*
 * Measures byte offsets of items or raw pointers from a base, giving -1 for detached items or
 * pointers outside the vector.
 */
#include "support/Offsets.h"

namespace testsupport {

int64_t offsetIn(const data::ItemBase& item, const unsigned char* base)
{
    return item.address() == nullptr ? -1 : item.address() - base;
}

int64_t offsetIn(const void* p, const std::vector<unsigned char>& bytes)
{
    const auto* b = static_cast<const unsigned char*>(p);
    if (b < bytes.data() || b >= bytes.data() + bytes.size()) return -1;
    return b - bytes.data();
}

}  // namespace testsupport
