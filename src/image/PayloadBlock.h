#pragma once

#include <cstdint>
#include <memory>

#include "data/Invariant.h"
#include "image/Base.h"
#include "image/ItemAccess.h"

namespace image {

// A block of 16-byte nonce, payload and signed trailer, laid out by the layout item `Item`;
// `Payload` names the payload field of the item's fields (a pointer to member).
// ChipsetInitParamsBase, DDRFwDataBase and BlobBL2CoreBase are its named forms.
template <typename Item, auto Payload>
class PayloadBlock : public Base {
public:
    void setDataBuffer(unsigned char* p, uint64_t n) override
    {
        Base::setDataBuffer(p, n);
        VORN_INVARIANT(item != nullptr);
        item->attach(p, n);
    }
    uint64_t size() const override
    {
        VORN_INVARIANT(item != nullptr);
        return item->size();
    }
    // Where the 16-byte block nonce goes (offset 0).
    virtual unsigned char* randomNonce() const
    {
        VORN_INVARIANT(item != nullptr);
        return item->fields().random_nonce->ref().b;
    }
    // The exact size of the payload file.
    virtual uint64_t payloadSize() const
    {
        VORN_INVARIANT(item != nullptr);
        return (item->fields().*Payload)->count();
    }
    // Where the payload bytes go (offset 16).
    virtual unsigned char* payload() const
    {
        VORN_INVARIANT(item != nullptr);
        return attachedAddress(*(item->fields().*Payload));
    }

    // The layout item; null for the fixed families.
    std::shared_ptr<Item> item;

protected:
    PayloadBlock() = default;
    explicit PayloadBlock(std::shared_ptr<Item> it) : item(std::move(it)) {}
};

// Fixed layout over a PayloadBlock form `Block` (no item): nonce, `payload` bytes and the
// "rsa,none" trailer; `total` bytes in all.
template <typename Block>
class PayloadBlockFixed : public Block {
public:
    // Records the bytes only: no item exists.
    void setDataBuffer(unsigned char* p, uint64_t n) override { Base::setDataBuffer(p, n); }
    uint64_t size() const override { return total_; }
    unsigned char* randomNonce() const override { return this->data(); }
    uint64_t payloadSize() const override { return payload_; }
    unsigned char* payload() const override { return this->data() == nullptr ? nullptr : this->data() + 16; }

protected:
    PayloadBlockFixed(uint64_t total, uint64_t payload) : total_(total), payload_(payload) {}

    // `trailer` is the byte count of the "rsa,none" trailer.
    void checkTotal(uint64_t trailer) const { VORN_INVARIANT(total_ == 16 + payload_ + trailer); }

private:
    uint64_t total_;
    uint64_t payload_;
};

}  // namespace image
