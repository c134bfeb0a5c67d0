/*
 * Builds the signed part of the BL2E blob in stored order: a nonce, an empty payload, the doubly
 * signed trailer under the whole KRV scheme, and the checksum.
 */
#include "data/krvblob/ItemKRVRealBL2ERee.h"

namespace data {

ItemKRVRealBL2ERee::ItemKRVRealBL2ERee(const KRVScheme& scheme) : KRVSchemeItem(scheme)
{
    const bool built = buildFields();
    VORN_INVARIANT(built);
}

bool ItemKRVRealBL2ERee::buildFields()
{
    fields_.random_nonce = addField<Pointer<__krv_uint128>>("random_nonce", true, 1);
    // The outer ItemKRVBlobBL2ERee::sizePayload resizes this field through this item's fields.
    fields_.payload = addField<Pointer<unsigned char>>("payload", true, 0);
    fields_.auth_dbl = addField<ItemKRVDblkAuthDbl>("auth_dbl", true, scheme_);
    fields_.chksum = addField<Pointer<unsigned char[32]>>("chksum", true, 1);
    return true;
}

}  // namespace data
