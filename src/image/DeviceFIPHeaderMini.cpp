/*
 * Builds the mini FIP header in a buffer the object owns. A layout item made from the scheme is
 * attached to that buffer. Every accessor then resolves its address through the item's fields, so
 * writes through an entry, the nonce or the checksum land in the bytes that data() returns. The
 * constructor writes only the table-of-contents header, with the mini flags, and the UUID of each
 * of the five image entries.
 */
#include "image/DeviceFIPHeaderMini.h"

#include <cstring>

#include "data/Invariant.h"

namespace image {

DeviceFIPHeaderMini::DeviceFIPHeaderMini(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn)
    : DeviceFIPHeaderBase(scheme, schemeBlobIn)
{
    item_ = std::make_shared<MiniItem>(scheme_);
    const uint64_t n = item_->size();
    // The item's size comes from the scheme. It must equal the fixed mini header size, or the
    // header bytes would not match the layout callers expect.
    VORN_INVARIANT(n == data::deviceFIP::LayoutMini::headerSize);
    buffer_.resize(n);
    // The attach has to succeed before any field can be used. Every accessor below dereferences
    // fields that exist only inside the attached bytes.
    const bool ok = item_->attach(buffer_.data(), n);
    VORN_INVARIANT(ok);

    auto& payload = item_->fields().payload->fields();
    deviceFIPToc::writeTocHeader(payload.toc_hdr->ref(), deviceFIPToc::FLAGS_MINI);
    // The order bl30, bl40, bl31, bl32, bl33 must follow the order of IMAGE_UUIDS. Index i copies
    // UUID i into the entry at position i.
    fip_toc_entry_s* const entries[5] = {bl30Entry(), bl40Entry(), bl31Entry(), bl32Entry(), bl33Entry()};
    for (int i = 0; i < 5; ++i) {
        std::memcpy(entries[i]->uuid, *deviceFIPToc::IMAGE_UUIDS[i], sizeof(deviceFIPToc::UUID));
    }
}

uint64_t DeviceFIPHeaderMini::size() const { return buffer_.size(); }
unsigned char* DeviceFIPHeaderMini::data() { return buffer_.data(); }
unsigned char* DeviceFIPHeaderMini::nonce() { return item_->fields().nonce->data(); }
fip_toc_entry_s* DeviceFIPHeaderMini::bl30Entry() { return &item_->fields().payload->fields().bl30_entry->ref(); }
fip_toc_entry_s* DeviceFIPHeaderMini::bl40Entry() { return &item_->fields().payload->fields().bl40_entry->ref(); }
fip_toc_entry_s* DeviceFIPHeaderMini::bl31Entry() { return &item_->fields().payload->fields().bl31_entry->ref(); }
fip_toc_entry_s* DeviceFIPHeaderMini::bl32Entry() { return &item_->fields().payload->fields().bl32_entry->ref(); }
fip_toc_entry_s* DeviceFIPHeaderMini::bl33Entry() { return &item_->fields().payload->fields().bl33_entry->ref(); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderMini::bl30Cert() { return item_->fields().payload->fields().bl30_cert; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderMini::bl40Cert() { return item_->fields().payload->fields().bl40_cert; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderMini::bl31Cert() { return item_->fields().payload->fields().bl31_cert; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderMini::bl32Cert() { return item_->fields().payload->fields().bl32_cert; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderMini::bl33Cert() { return item_->fields().payload->fields().bl33_cert; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderMini::krnlCert() { return item_->fields().payload->fields().krnl_cert; }
unsigned char* DeviceFIPHeaderMini::checksum() { return item_->fields().chksum->data(); }
uint64_t DeviceFIPHeaderMini::checksumSize() const { return item_->fields().chksum->size(); }

}  // namespace image
