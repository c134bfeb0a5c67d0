/*
 * Lays out the root public-key data in image order: a one-byte index, 31 reserved bytes, a 16-byte
 * nonce, the scheme's key blocks, then a 16-byte DUID.
 */
#include "data/ItemKRVRootPubKeyData.h"

namespace data {

ItemKRVRootPubKeyData::ItemKRVRootPubKeyData(const AuthScheme& scheme) : AuthSchemeItem(scheme)
{
    buildFields();
}

void ItemKRVRootPubKeyData::buildFields()
{
    fields_.idx = addField<Pointer<unsigned char>>("idx", true);
    fields_.rsvd_0001 = addField<Pointer<unsigned char[31]>>("rsvd_0001", true);
    fields_.random_nonce = addField<Pointer<unsigned char[16]>>("random_nonce", true);
    // Only this field's size depends on the scheme; the other fields total 1 + 31 + 16 + 16 = 64
    // bytes.
    fields_.root_pubkey = addField<ItemKRVPubKey>("root_pubkey", true, scheme_);
    fields_.duid = addField<Pointer<unsigned char[16]>>("duid", true);
}

}  // namespace data
