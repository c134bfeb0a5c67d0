/*
 * Builds the BL2E blob's fields: two 4096-byte areas, then the signed block that carries its own
 * nonce, payload, trailer and checksum.
 */
#include "data/krvblob/ItemKRVBlobBL2ERee.h"

namespace data {

ItemKRVBlobBL2EReeBase::ItemKRVBlobBL2EReeBase(const KRVScheme& scheme) : KRVSchemeItem(scheme)
{
    const bool built = buildFields();
    // Every path of buildFields returns true.
    VORN_INVARIANT(built);
}

bool ItemKRVBlobBL2EReeBase::buildFields()
{
    fields_.reserved = addField<Pointer<unsigned char[4096]>>("reserved", true, 1);
    fields_.unchecked = addField<Pointer<unsigned char[4096]>>("unchecked", true, 1);
    fields_.real_bl2e = addField<ItemKRVRealBL2ERee>("real_bl2e", true, scheme_);
    return true;
}

}  // namespace data
