#pragma once

#include <memory>

#include "image/DeviceFIPHeaderBase.h"

namespace image {

// Full header layout, 0x8000 bytes: a copy of the full template with six certificate slots
// entered in the table of contents. It has no header item, so it hands out no certificate pairs.
class DeviceFIPHeaderFull : public DeviceFIPHeaderBase {
public:
    DeviceFIPHeaderFull(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn);

    uint64_t size() const override;
    unsigned char* data() override;
    unsigned char* nonce() override;
    fip_toc_entry_s* bl30Entry() override;
    fip_toc_entry_s* bl40Entry() override;
    fip_toc_entry_s* bl31Entry() override;
    fip_toc_entry_s* bl32Entry() override;
    fip_toc_entry_s* bl33Entry() override;
    CertPair bl30Cert() override;
    CertPair bl40Cert() override;
    CertPair bl31Cert() override;
    CertPair bl32Cert() override;
    CertPair bl33Cert() override;
    CertPair krnlCert() override;
    unsigned char* checksum() override;
    uint64_t checksumSize() const override;

private:
    std::shared_ptr<__device_fip_header_full> record_;
};

}  // namespace image
