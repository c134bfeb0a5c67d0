/*
 * Builds the one-set trailer: end-marker and DUID leaves, then a signature set that takes this
 * item's scheme.
 */
#include "data/ItemKRVDblkAuthSgl.h"

namespace data {

ItemKRVDblkAuthSgl::ItemKRVDblkAuthSgl(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVDblkAuthSgl::buildFields()
{
    fields_.payload_end = addField<Pointer<unsigned char[16]>>("payload_end", true);
    fields_.duid = addField<Pointer<unsigned char[16]>>("duid", true);
    // The scheme's classic and post-quantum algorithms decide which signature areas this set
    // holds.
    fields_.sig = addField<ItemKRVSigData>("sig", true, scheme_);
}

}  // namespace data
