#include "image/BlobBL2Core.h"

#include "data/Invariant.h"
#include "image/FixedLayout.h"
#include "image/ItemAccess.h"

namespace image {

void BlobBL2CoreBase::setDataBuffer(unsigned char* p, uint64_t n)
{
    Base::setDataBuffer(p, n);
    VORN_INVARIANT(item != nullptr);
    item->attach(p, n);
}

uint64_t BlobBL2CoreBase::size() const
{
    VORN_INVARIANT(item != nullptr);
    return item->size();
}

unsigned char* BlobBL2CoreBase::randomNonce() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().random_nonce->ref().b;
}

uint64_t BlobBL2CoreBase::payloadSize() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().payload->count();
}

unsigned char* BlobBL2CoreBase::payload() const
{
    VORN_INVARIANT(item != nullptr);
    return attachedAddress(*item->fields().payload);
}

BlobBL2CoreFixed::BlobBL2CoreFixed(const char* family, uint64_t total, uint64_t payload, const data::KRVScheme& scheme)
    : total_(total), payload_(payload)
{
    requireFixedScheme(family, "BL2 core blob", scheme);
    VORN_INVARIANT(total_ == 16 + payload_ + 0x440);
}

}  // namespace image
