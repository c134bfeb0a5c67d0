/*
 * Builds the device FIP header's fields in stored order: a 16-byte nonce, the payload, the
 * padding, the device-scheme one-set trailer and a 32-byte checksum.
 */
#include "data/deviceFIP/ItemHeaderBase.h"

namespace data::deviceFIP {

ItemHeaderBase::ItemHeaderBase(const KRVScheme& scheme) : KRVSchemeItem(scheme) { buildFields(); }

void ItemHeaderBase::buildFields()
{
    fields_.nonce = addField<Pointer<unsigned char[16]>>("nonce", true);
    fields_.payload = addField<ItemHeaderPayload>("payload", true, scheme_);
    // One byte as built. The layout step in ItemHeader<LayoutMini> resizes it so that the header
    // reaches its full size.
    fields_.padding = addField<Pointer<unsigned char>>("padding", true, 1);
    fields_.auth_sgl = addField<ItemKRVDblkAuthSgl>("auth_sgl", true, scheme_.device);
    fields_.chksum = addField<Pointer<unsigned char[32]>>("chksum", true);
}

}  // namespace data::deviceFIP
