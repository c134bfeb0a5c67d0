/*
 * Builds the doubly signed data block in stored order: a 128-bit nonce, the payload, the two-set
 * trailer under the whole KRV scheme and a 32-byte checksum.
 */
#include "data/krvblob/ItemAuthDblData.h"

namespace data::krvblob {

ItemAuthDblData::ItemAuthDblData(const KRVScheme& scheme) : KRVSchemeItem(scheme) { buildFields(); }

void ItemAuthDblData::buildFields()
{
    fields_.random_nonce = addField<Pointer<__krv_uint128>>("random_nonce", true);
    // Zero bytes until resized, so the block as built holds only the nonce, trailer and checksum.
    fields_.payload = addField<Pointer<unsigned char>>("payload", true, 0);
    fields_.auth_dbl = addField<ItemKRVDblkAuthDbl>("auth_dbl", true, scheme_);
    fields_.chksum = addField<Pointer<unsigned char[32]>>("chksum", true);
}

}  // namespace data::krvblob
