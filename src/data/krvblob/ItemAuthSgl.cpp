/*
 * Builds a singly signed blob from one authentication scheme: its data block under that scheme,
 * followed by a one-byte padding run.
 */
#include "data/krvblob/ItemAuthSgl.h"

namespace data::krvblob {

ItemAuthSgl::ItemAuthSgl(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemAuthSgl::buildFields()
{
    fields_.data = addField<ItemAuthSglData>("data", true, scheme_);
    fields_.padding = addField<Pointer<unsigned char>>("padding", true, 1);
}

}  // namespace data::krvblob
