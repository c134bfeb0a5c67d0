#include "image/ChipsetInitParams.h"

#include "data/Invariant.h"
#include "image/FixedLayout.h"
#include "image/ItemAccess.h"

namespace image {

void ChipsetInitParamsBase::setDataBuffer(unsigned char* p, uint64_t n)
{
    Base::setDataBuffer(p, n);
    VORN_INVARIANT(item != nullptr);
    item->attach(p, n);
}

uint64_t ChipsetInitParamsBase::size() const
{
    VORN_INVARIANT(item != nullptr);
    return item->size();
}

unsigned char* ChipsetInitParamsBase::randomNonce() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().random_nonce->ref().b;
}

uint64_t ChipsetInitParamsBase::payloadSize() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().payload_d->count();
}

unsigned char* ChipsetInitParamsBase::payload() const
{
    VORN_INVARIANT(item != nullptr);
    return attachedAddress(*item->fields().payload_d);
}

ChipsetInitParamsFixed::ChipsetInitParamsFixed(const char* family, uint64_t total, uint64_t payload, const data::AuthScheme& chipset)
    : total_(total), payload_(payload)
{
    requireFixedChipsetScheme(family, "chipset-init parameters", chipset);
    VORN_INVARIANT(total_ == 16 + payload_ + 0x230);
}

}  // namespace image
