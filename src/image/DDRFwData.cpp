#include "image/DDRFwData.h"

#include "data/Invariant.h"
#include "image/FixedLayout.h"
#include "image/ItemAccess.h"

namespace image {

void DDRFwDataBase::setDataBuffer(unsigned char* p, uint64_t n)
{
    Base::setDataBuffer(p, n);
    VORN_INVARIANT(item != nullptr);
    item->attach(p, n);
}

uint64_t DDRFwDataBase::size() const
{
    VORN_INVARIANT(item != nullptr);
    return item->size();
}

unsigned char* DDRFwDataBase::randomNonce() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().random_nonce->ref().b;
}

uint64_t DDRFwDataBase::payloadSize() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().payload->count();
}

unsigned char* DDRFwDataBase::payload() const
{
    VORN_INVARIANT(item != nullptr);
    return attachedAddress(*item->fields().payload);
}

DDRFwDataFixed::DDRFwDataFixed(const char* family, uint64_t total, uint64_t payload, const data::AuthScheme& chipset)
    : total_(total), payload_(payload)
{
    requireFixedChipsetScheme(family, "DDR firmware and data", chipset);
    VORN_INVARIANT(total_ == 16 + payload_ + 0x230);
}

}  // namespace image
