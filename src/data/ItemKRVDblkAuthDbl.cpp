/*
 * Lays out the two-set trailer: a one-set trailer under the chipset half, then a device signature
 * set, in that order.
 */
#include "data/ItemKRVDblkAuthDbl.h"

namespace data {

ItemKRVDblkAuthDbl::ItemKRVDblkAuthDbl(const KRVScheme& scheme) : KRVSchemeItem(scheme) { buildFields(); }

void ItemKRVDblkAuthDbl::buildFields()
{
    fields_.authdata = addField<ItemKRVDblkAuthSgl>("authdata", true, scheme_.chipset);
    fields_.sig_2nd = addField<ItemKRVSigData>("sig_2nd", true, scheme_.device);
}

}  // namespace data
