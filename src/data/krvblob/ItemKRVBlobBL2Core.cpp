/*
 * Builds the BL2 core blob's fields: a nonce, an empty payload and the doubly signed trailer under
 * the whole KRV scheme. It has no checksum field.
 */
#include "data/krvblob/ItemKRVBlobBL2Core.h"

namespace data {

ItemKRVBlobBL2CoreBase::ItemKRVBlobBL2CoreBase(const KRVScheme& scheme) : KRVSchemeItem(scheme)
{
    const bool built = buildFields();
    // buildFields returns true on every path, so this invariant only guards later changes to it.
    VORN_INVARIANT(built);
}

bool ItemKRVBlobBL2CoreBase::buildFields()
{
    fields_.random_nonce = addField<Pointer<__krv_uint128>>("random_nonce", true, 1);
    fields_.payload = addField<Pointer<unsigned char>>("payload", true, 0);
    fields_.auth_dbl = addField<ItemKRVDblkAuthDbl>("auth_dbl", true, scheme_);
    return true;
}

}  // namespace data
