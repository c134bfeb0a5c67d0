/*
 * Lays out one signature set: a 16-byte control record, then a 512-byte RSA area and a 4640-byte
 * ML-DSA area. Each area is present only when the scheme's algorithms ask for it.
 */
#include "data/ItemKRVSigData.h"

namespace data {

ItemKRVSigData::ItemKRVSigData(const AuthScheme& scheme) : AuthSchemeItem(scheme) { buildFields(); }

void ItemKRVSigData::buildFields()
{
    fields_.ctrl_data = addField<Pointer<__krv_sigctl>>("ctrl_data", true);
    fields_.sigrsa = addField<Pointer<unsigned char[512]>>("sigrsa", scheme_.hasClassic());
    fields_.sigpqc = addField<Pointer<unsigned char[4640]>>("sigpqc", scheme_.hasPQC());
}

}  // namespace data
