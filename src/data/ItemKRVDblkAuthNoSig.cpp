/*
 * Builds the unsigned trailer from three fixed-size leaves, added in layout order: end marker,
 * DUID, then signature control.
 */
#include "data/ItemKRVDblkAuthNoSig.h"

namespace data {

ItemKRVDblkAuthNoSig::ItemKRVDblkAuthNoSig() { buildFields(); }

void ItemKRVDblkAuthNoSig::buildFields()
{
    fields_.payload_end = addField<Pointer<unsigned char[16]>>("payload_end", true);
    fields_.duid = addField<Pointer<unsigned char[16]>>("duid", true);
    // The control record is 16 bytes, so the trailer totals 16 + 16 + 16 = 48 bytes whatever the
    // scheme.
    fields_.sig_ctrl_data = addField<Pointer<__krv_sigctl>>("sig.ctrl_data", true);
}

}  // namespace data
