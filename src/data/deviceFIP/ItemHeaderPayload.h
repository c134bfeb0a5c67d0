#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/Records.h"
#include "data/deviceFIP/ItemFIPCert.h"

namespace data::deviceFIP {

struct HeaderPayloadFields {
    std::shared_ptr<Pointer<fip_toc_header_s>> toc_hdr;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl30_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl40_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl31_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl32_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl33_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl30_cert_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl40_cert_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl31_cert_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl32_cert_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> bl33_cert_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> blxx_cert_entry;
    std::shared_ptr<Pointer<fip_toc_entry_s>> krnl_cert_entry;
    std::shared_ptr<Pointer<unsigned char>> pad_toc_end;
    std::shared_ptr<ItemFIPCert> bl30_cert;
    std::shared_ptr<ItemFIPCert> bl40_cert;
    std::shared_ptr<ItemFIPCert> bl31_cert;
    std::shared_ptr<ItemFIPCert> bl32_cert;
    std::shared_ptr<ItemFIPCert> bl33_cert;
    std::shared_ptr<ItemFIPCert> blxx_cert;
    std::shared_ptr<ItemFIPCert> krnl_cert;
    std::shared_ptr<Pointer<unsigned char>> reserved;
};

// Device FIP header payload: the table of contents (header, five image entries, seven
// certificate entries, 8 bytes of end padding), seven level-3 certificate pairs and a reserved
// run that stays empty. A header layout decides which of these are present.
class ItemHeaderPayload : public KRVSchemeItem<HeaderPayloadFields> {
public:
    explicit ItemHeaderPayload(const KRVScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::deviceFIP
