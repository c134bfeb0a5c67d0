#include "image/DeviceFIPHeaderFull.h"

#include <cstddef>
#include <cstring>

namespace image {

namespace {

__device_fip_header_full makeFullTemplate()
{
    using namespace deviceFIPToc;
    __device_fip_header_full t;
    std::memset(&t, 0, sizeof t);
    writeTocHeader(t.toc_hdr, FLAGS_FULL);
    for (int i = 0; i < 5; ++i) std::memcpy(t.image_entry[i].uuid, *IMAGE_UUIDS[i], sizeof(UUID));
    const UUID* const certUUIDs[6] = {&UUID_BL30_CERT, &UUID_BL40_CERT, &UUID_BL31_CERT,
                                      &UUID_BL32_CERT, &UUID_BL33_CERT, &UUID_KRNL_CERT};
    for (int i = 0; i < 6; ++i) std::memcpy(t.cert_entry[i].uuid, *certUUIDs[i], sizeof(UUID));
    return t;
}

const __device_fip_header_full device_fip_header_full_template = makeFullTemplate();

}  // namespace

DeviceFIPHeaderFull::DeviceFIPHeaderFull(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn)
    : DeviceFIPHeaderBase(scheme, schemeBlobIn), record_(std::make_shared<__device_fip_header_full>())
{
    std::memcpy(record_.get(), &device_fip_header_full_template, sizeof(__device_fip_header_full));
    // The six certificate slots follow the table of contents, one "rsa,none" pair each.
    for (int i = 0; i < 6; ++i) {
        record_->cert_entry[i].offset_address.set(offsetof(__device_fip_header_full, cert) + sizeof(__fip_cert) * i);
        record_->cert_entry[i].size.set(sizeof(__fip_cert));
    }
}

uint64_t DeviceFIPHeaderFull::size() const { return sizeof(__device_fip_header_full); }
unsigned char* DeviceFIPHeaderFull::data() { return reinterpret_cast<unsigned char*>(record_.get()); }
unsigned char* DeviceFIPHeaderFull::nonce() { return record_->nonce; }
fip_toc_entry_s* DeviceFIPHeaderFull::bl30Entry() { return &record_->image_entry[0]; }
fip_toc_entry_s* DeviceFIPHeaderFull::bl40Entry() { return &record_->image_entry[1]; }
fip_toc_entry_s* DeviceFIPHeaderFull::bl31Entry() { return &record_->image_entry[2]; }
fip_toc_entry_s* DeviceFIPHeaderFull::bl32Entry() { return &record_->image_entry[3]; }
fip_toc_entry_s* DeviceFIPHeaderFull::bl33Entry() { return &record_->image_entry[4]; }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderFull::bl30Cert() { refuseCertificates("full"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderFull::bl40Cert() { refuseCertificates("full"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderFull::bl31Cert() { refuseCertificates("full"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderFull::bl32Cert() { refuseCertificates("full"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderFull::bl33Cert() { refuseCertificates("full"); }
DeviceFIPHeaderBase::CertPair DeviceFIPHeaderFull::krnlCert() { refuseCertificates("full"); }
unsigned char* DeviceFIPHeaderFull::checksum() { return record_->chksum; }
uint64_t DeviceFIPHeaderFull::checksumSize() const { return sizeof(record_->chksum); }

}  // namespace image
