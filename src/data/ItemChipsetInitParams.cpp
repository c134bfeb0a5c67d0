/*
 * Builds the chipset initialisation composite from the nonce, the n payload bytes and the auth
 * trailer for the given scheme; the constructor aborts if building fails.
 */
#include "data/ItemChipsetInitParams.h"

namespace data {

ItemChipsetInitParams::ItemChipsetInitParams(const AuthScheme& scheme, uint64_t n) : AuthSchemeItem(scheme), n_(n)
{
    const bool built = buildFields();
    VORN_INVARIANT(built);
}

bool ItemChipsetInitParams::buildFields()
{
    // List order is byte order once the item is attached, so these three calls fix the layout.
    fields_.random_nonce = addField<Pointer<__krv_uint128>>("random_nonce", true, 1);
    fields_.payload_d = addField<Pointer<unsigned char>>("payload.d", true, n_);
    fields_.auth_sgl = addField<ItemKRVDblkAuthSgl>("auth_sgl", true, scheme_);
    return true;
}

}  // namespace data
