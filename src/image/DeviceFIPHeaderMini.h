#pragma once

#include "image/DeviceFIPHeaderBase.h"

namespace image {

// Mini header layout, 8192 bytes: the mini header item attached to the header's own buffer.
// The header bytes hold no certificate; each certificate pair keeps zeroed storage of its own.
class DeviceFIPHeaderMini : public DeviceFIPHeaderBase {
public:
    DeviceFIPHeaderMini(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn);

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
};

}  // namespace image
