/*
 * Lays out the root certificate as metadata followed by the root public-key data. On attach, it
 * writes the scheme id into the metadata.
 */
#include "data/ItemKRVRootCert.h"

#include <cstring>

namespace data {

ItemKRVRootCert::ItemKRVRootCert(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVRootCert::buildFields()
{
    fields_.metadata = addField<Pointer<__krv_rootcert_meta>>("metadata", true);
    fields_.root_pubkey_data = addField<ItemKRVRootPubKeyData>("root_pubkey_data", true, scheme_);
}

bool ItemKRVRootCert::attach(void* p, uint64_t n)
{
    // Fields must be attached first, because the metadata's ref() throws while detached.
    AuthSchemeItem::attach(p, n);
    // Only the low byte of the id is kept and copied into each of the four scheme_id bytes. For
    // example, id 0x0102 writes 02 02 02 02.
    const auto id = static_cast<unsigned char>(scheme_.id() & 0xFF);
    std::memset(fields_.metadata->ref().scheme_id, id, sizeof(__krv_rootcert_meta::scheme_id));
    return true;
}

}  // namespace data
