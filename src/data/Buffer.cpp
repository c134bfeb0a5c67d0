/*
 * Implements Buffer's zero-filled resizing, bounds-checked copies in and out, and wiping.
 * Out-of-range offsets abort through VORN_INVARIANT instead of touching memory past the bytes.
 */
#include "data/Buffer.h"

#include <cstring>

#include "data/Invariant.h"

namespace data {

Buffer::~Buffer() = default;

void Buffer::resize(size_t n)
{
    std::vector<unsigned char>::resize(n);
    // Every byte is zeroed, not only new ones, so resize also discards old contents.
    std::fill(begin(), end(), 0);
}

void Buffer::clear() { std::vector<unsigned char>::clear(); }

void Buffer::write(const void* src, uint64_t length, uint64_t offset)
{
    VORN_INVARIANT(offset <= size() && length <= size() - offset);
    if (length > 0) std::memcpy(data() + offset, src, length);
}

void Buffer::read(void* dst, int64_t capacity, int64_t offset) const
{
    // read copies everything from offset to the end, so capacity must hold it: with size 10 and
    // offset 4, six bytes are copied and capacity must be at least 6.
    if (capacity == 0 || (offset >= 0 && static_cast<uint64_t>(offset) == size())) return;
    VORN_INVARIANT(capacity > 0 && offset >= 0 && static_cast<uint64_t>(offset) <= size());
    uint64_t n = size() - static_cast<uint64_t>(offset);
    VORN_INVARIANT(static_cast<uint64_t>(capacity) >= n);
    std::memcpy(dst, data() + offset, n);
}

void Buffer::wipe()
{
    // Wipes the whole capacity, not just size(), so bytes left past the end by a shrink are
    // cleared too.
    if (capacity() > 0) {
        // explicit_bzero is not removed by the optimiser.
        explicit_bzero(std::vector<unsigned char>::data(), capacity());
    }
}

}  // namespace data
