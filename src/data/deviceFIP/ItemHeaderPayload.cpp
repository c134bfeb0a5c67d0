/*
 * Builds the header payload in stored order. The table of contents comes first: its header, five
 * image entries, seven certificate entries and the end padding. Seven certificate pairs, each
 * given the whole KRV scheme, follow, and an empty reserved run closes it. Every field starts
 * present, and a header layout later marks the certificate parts absent.
 */
#include "data/deviceFIP/ItemHeaderPayload.h"

namespace data::deviceFIP {

ItemHeaderPayload::ItemHeaderPayload(const KRVScheme& scheme) : KRVSchemeItem(scheme) { buildFields(); }

void ItemHeaderPayload::buildFields()
{
    using Entry = Pointer<fip_toc_entry_s>;
    auto& f = fields_;
    f.toc_hdr = addField<Pointer<fip_toc_header_s>>("toc_hdr", true);
    f.bl30_entry = addField<Entry>("bl30_entry", true);
    f.bl40_entry = addField<Entry>("bl40_entry", true);
    f.bl31_entry = addField<Entry>("bl31_entry", true);
    f.bl32_entry = addField<Entry>("bl32_entry", true);
    f.bl33_entry = addField<Entry>("bl33_entry", true);
    // The mini layout finds these entries, and the certificate pairs below, by the names
    // "<name>_cert_entry" and "<name>_cert". Renaming any field breaks that lookup.
    f.bl30_cert_entry = addField<Entry>("bl30_cert_entry", true);
    f.bl40_cert_entry = addField<Entry>("bl40_cert_entry", true);
    f.bl31_cert_entry = addField<Entry>("bl31_cert_entry", true);
    f.bl32_cert_entry = addField<Entry>("bl32_cert_entry", true);
    f.bl33_cert_entry = addField<Entry>("bl33_cert_entry", true);
    f.blxx_cert_entry = addField<Entry>("blxx_cert_entry", true);
    f.krnl_cert_entry = addField<Entry>("krnl_cert_entry", true);
    // Eight bytes close the table of contents before the certificate pairs.
    f.pad_toc_end = addField<Pointer<unsigned char>>("pad_toc_end", true, 8);
    // Each pair takes the whole KRV scheme, so it can hand its chipset half and its device half
    // their own schemes.
    f.bl30_cert = addField<ItemFIPCert>("bl30_cert", true, scheme_);
    f.bl40_cert = addField<ItemFIPCert>("bl40_cert", true, scheme_);
    f.bl31_cert = addField<ItemFIPCert>("bl31_cert", true, scheme_);
    f.bl32_cert = addField<ItemFIPCert>("bl32_cert", true, scheme_);
    f.bl33_cert = addField<ItemFIPCert>("bl33_cert", true, scheme_);
    f.blxx_cert = addField<ItemFIPCert>("blxx_cert", true, scheme_);
    f.krnl_cert = addField<ItemFIPCert>("krnl_cert", true, scheme_);
    // Zero bytes as built; nothing here resizes it.
    f.reserved = addField<Pointer<unsigned char>>("reserved", true, 0);
}

}  // namespace data::deviceFIP
