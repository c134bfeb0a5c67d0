/*
 * Builds a FIP image's level-3 certificate pair: the chipset certificate under the chipset scheme,
 * then the device certificate under the device scheme.
 */
#include "data/deviceFIP/ItemFIPCert.h"

namespace data::deviceFIP {

ItemFIPCert::ItemFIPCert(const KRVScheme& scheme) : KRVSchemeItem(scheme) { buildFields(); }

void ItemFIPCert::buildFields()
{
    fields_.chipset_lvl3cert = addField<ItemKRVLvlXCert>("chipset_lvl3cert", true, scheme_.chipset);
    fields_.device_lvl3cert = addField<ItemKRVLvlXCert>("device_lvl3cert", true, scheme_.device);
}

}  // namespace data::deviceFIP
