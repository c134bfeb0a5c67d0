#include "image/DeviceFIPHeaderCompact.h"

#include <cstddef>
#include <cstring>

namespace image {

namespace {

__device_fip_header_compact makeCompactTemplate()
{
    using namespace deviceFIPToc;
    __device_fip_header_compact t;
    std::memset(&t, 0, sizeof t);
    writeTocHeader(t.toc_hdr, FLAGS_COMPACT);
    for (int i = 0; i < 5; ++i) std::memcpy(t.image_entry[i].uuid, *IMAGE_UUIDS[i], sizeof(UUID));
    std::memcpy(t.cert_entry[0].uuid, UUID_BLXX_CERT, sizeof(UUID));
    std::memcpy(t.cert_entry[1].uuid, UUID_KRNL_CERT, sizeof(UUID));
    return t;
}

const __device_fip_header_compact device_fip_header_compact_template = makeCompactTemplate();

}  // namespace

DeviceFIPHeaderCompact::DeviceFIPHeaderCompact(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn)
    : DeviceFIPHeaderBase(scheme, schemeBlobIn), record_(std::make_shared<__device_fip_header_compact>())
{
    std::memcpy(record_.get(), &device_fip_header_compact_template, sizeof(__device_fip_header_compact));
    // The blxx and krnl certificate slots follow the table of contents, one "rsa,none" pair each.
    for (int i = 0; i < 2; ++i) {
        record_->cert_entry[i].offset_address.set(offsetof(__device_fip_header_compact, cert) +
                                                  sizeof(__fip_cert) * i);
        record_->cert_entry[i].size.set(sizeof(__fip_cert));
    }
}

uint64_t DeviceFIPHeaderCompact::size() const { return sizeof(__device_fip_header_compact); }
unsigned char* DeviceFIPHeaderCompact::data() { return reinterpret_cast<unsigned char*>(record_.get()); }
unsigned char* DeviceFIPHeaderCompact::nonce() { return record_->nonce; }
fip_toc_entry_s* DeviceFIPHeaderCompact::bl30Entry() { return &record_->image_entry[0]; }
fip_toc_entry_s* DeviceFIPHeaderCompact::bl40Entry() { return &record_->image_entry[1]; }
fip_toc_entry_s* DeviceFIPHeaderCompact::bl31Entry() { return &record_->image_entry[2]; }
fip_toc_entry_s* DeviceFIPHeaderCompact::bl32Entry() { return &record_->image_entry[3]; }
fip_toc_entry_s* DeviceFIPHeaderCompact::bl33Entry() { return &record_->image_entry[4]; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderCompact::bl30Cert() { refuseCertificates("compact"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderCompact::bl40Cert() { refuseCertificates("compact"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderCompact::bl31Cert() { refuseCertificates("compact"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderCompact::bl32Cert() { refuseCertificates("compact"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderCompact::bl33Cert() { refuseCertificates("compact"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderCompact::krnlCert() { refuseCertificates("compact"); }
unsigned char* DeviceFIPHeaderCompact::checksum() { return record_->chksum; }
uint64_t DeviceFIPHeaderCompact::checksumSize() const { return sizeof(record_->chksum); }

}  // namespace image
