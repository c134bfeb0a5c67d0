/*
 * Sizes and places device-init parameters. For item-backed families, size, payload size and
 * payload address all go through the layout item once it is attached to the caller's bytes. For
 * fixed families, the size comes from the family row alone.
 */
#include "image/DeviceInitParams.h"

#include "data/Invariant.h"
#include "image/Families.h"
#include "image/ItemAccess.h"

namespace image {

DeviceInitParamsFixed::DeviceInitParamsFixed(int32_t family) : n_(krvFamily(family).profile.deviceInitSize)
{
    VORN_INVARIANT(krvFamily(family).fixedLayout);
}

void DeviceInitParamsBase::setDataBuffer(unsigned char* p, uint64_t n)
{
    Base::setDataBuffer(p, n);
    VORN_INVARIANT(item != nullptr);
    // The item is attached only after Base records the bytes. size(), payloadSize() and payload()
    // then read from the same memory.
    item->attach(p, n);
}

uint64_t DeviceInitParamsBase::size() const
{
    VORN_INVARIANT(item != nullptr);
    return item->size();
}

uint64_t DeviceInitParamsBase::payloadSize() const
{
    VORN_INVARIANT(item != nullptr);
    return item->fields().d->count();
}

unsigned char* DeviceInitParamsBase::payload() const
{
    VORN_INVARIANT(item != nullptr);
    return attachedAddress(*item->fields().d);
}

}  // namespace image
