/*
 * Lays out a signed level certificate: the common part, then a one-set trailer, both under the
 * same scheme.
 */
#include "data/ItemKRVLvlXCert.h"

namespace data {

ItemKRVLvlXCert::ItemKRVLvlXCert(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVLvlXCert::buildFields()
{
    fields_.cmn = addField<ItemKRVLvlXCertCmn>("cmn", true, scheme_);
    fields_.auth_sgl = addField<ItemKRVDblkAuthSgl>("auth_sgl", true, scheme_);
}

}  // namespace data
