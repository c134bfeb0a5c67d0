/*
 * Lays out the common part of a level certificate in image order. Only the key blocks depend on
 * the scheme; every other leaf is one fixed-size element.
 */
#include "data/ItemKRVLvlXCertCmn.h"

namespace data {

ItemKRVLvlXCertCmn::ItemKRVLvlXCertCmn(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVLvlXCertCmn::buildFields()
{
    fields_.cmn_hdr = addField<Pointer<__krv_cmn_hdr>>("cmn_hdr", true);
    fields_.random_nonce = addField<Pointer<unsigned char[16]>>("random_nonce", true);
    fields_.cert_pubkey = addField<ItemKRVPubKey>("cert_pubkey", true, scheme_);
    // Two 32-byte halves make 64 bytes, which matches kEPKSize.
    fields_.epk = addField<Pointer<__krv_uint256[2]>>("epk", true);
    fields_.data = addField<Pointer<__krv_lvlx_cert_cmn_data>>("data", true);
}

}  // namespace data
