/*
 * Builds the DDR firmware composite from the nonce, n payload bytes and the auth trailer for the
 * given scheme; the constructor aborts if building fails.
 */
#include "data/ItemDDRFwData.h"

namespace data {

ItemDDRFwData::ItemDDRFwData(const AuthScheme& scheme, uint64_t n) : AuthSchemeItem(scheme), n_(n)
{
    const bool built = buildFields();
    VORN_INVARIANT(built);
}

bool ItemDDRFwData::buildFields()
{
    // The order of addField calls sets the byte layout of the attached item.
    fields_.random_nonce = addField<Pointer<__krv_uint128>>("random_nonce", true, 1);
    fields_.payload = addField<Pointer<unsigned char>>("payload", true, n_);
    fields_.auth_sgl = addField<ItemKRVDblkAuthSgl>("auth_sgl", true, scheme_);
    return true;
}

}  // namespace data
