/*
 * Builds the singly signed data block in stored order from one authentication scheme: a 128-bit
 * nonce, an empty payload, the one-set trailer and a 32-byte checksum.
 */
#include "data/krvblob/ItemAuthSglData.h"

namespace data::krvblob {

ItemAuthSglData::ItemAuthSglData(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemAuthSglData::buildFields()
{
    fields_.random_nonce = addField<Pointer<__krv_uint128>>("random_nonce", true);
    fields_.payload = addField<Pointer<unsigned char>>("payload", true, 0);
    fields_.auth_sgl = addField<ItemKRVDblkAuthSgl>("auth_sgl", true, scheme_);
    fields_.chksum = addField<Pointer<unsigned char[32]>>("chksum", true);
}

}  // namespace data::krvblob
