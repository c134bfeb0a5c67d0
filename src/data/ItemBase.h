#pragma once

#include <cstdint>

#include "data/Buffer.h"

namespace data {

// An item is a typed view of a binary structure: it knows its size, and once attached to a byte
// range (owned by the caller, or by the item itself after allocate) it gives typed access to the
// bytes of its parts. Items never copy the bytes they describe.
class ItemBase {
public:
    ItemBase() = default;
    virtual ~ItemBase() = default;
    ItemBase(const ItemBase&) = delete;
    ItemBase& operator=(const ItemBase&) = delete;

    // Bytes the item occupies; recomputed on every call.
    virtual uint64_t size() const = 0;
    // Binds the item to the n bytes at p; n must equal size() (otherwise the process aborts).
    virtual bool attach(void* p, uint64_t n) = 0;
    // Unbinds the item (and, for a composite, every sub-item).
    virtual void detach() = 0;

    // Sizes the item's own buffer to size() and zeroes it; attaches the item to it when asked.
    // An item that was bound to its own buffer stays bound to it (the storage may have moved).
    bool allocate(bool attachNow);

    // Address of the first attached byte; null while detached.
    unsigned char* address() const { return data_; }
    bool attached() const { return data_ != nullptr; }

protected:
    Buffer own_;
    unsigned char* data_ = nullptr;
};

}  // namespace data
