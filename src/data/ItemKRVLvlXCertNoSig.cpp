/*
 * Lays out the unsigned level certificate: the scheme-dependent common part, then the 48-byte
 * unsigned trailer, which takes no scheme.
 */
#include "data/ItemKRVLvlXCertNoSig.h"

namespace data {

ItemKRVLvlXCertNoSig::ItemKRVLvlXCertNoSig(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVLvlXCertNoSig::buildFields()
{
    fields_.cmn = addField<ItemKRVLvlXCertCmn>("cmn", true, scheme_);
    fields_.auth_nosig = addField<ItemKRVDblkAuthNoSig>("auth_nosig", true);
}

}  // namespace data
