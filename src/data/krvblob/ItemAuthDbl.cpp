#include "data/krvblob/ItemAuthDbl.h"

namespace data::krvblob {

// Builds a doubly signed blob as two fields: its data block, given the whole KRV scheme, followed
// by a one-byte padding run.
ItemAuthDbl::ItemAuthDbl(const KRVScheme& scheme) : KRVSchemeItem(scheme) { buildFields(); }

void ItemAuthDbl::buildFields()
{
    fields_.data = addField<ItemAuthDblData>("data", true, scheme_);
    fields_.padding = addField<Pointer<unsigned char>>("padding", true, 1);
}

}  // namespace data::krvblob
