/*
 * Builds the device initialisation composite with the single field "d" holding n bytes.
 */
#include "data/ItemDeviceInitParams.h"

namespace data {

ItemDeviceInitParams::ItemDeviceInitParams(uint64_t n) : n_(n)
{
    const bool built = buildFields();
    VORN_INVARIANT(built);
}

bool ItemDeviceInitParams::buildFields()
{
    fields_.d = addField<Pointer<unsigned char>>("d", true, n_);
    return true;
}

}  // namespace data
