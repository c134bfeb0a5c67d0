#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "image/DeviceFIPHeaderBase.h"

namespace image {

// A header layout held in one plain record R (full or compact): a copy of the layout's template
// with its certificate slots entered in the table of contents. It has no header item, so it hands
// out no certificate pairs.
template <typename R>
class DeviceFIPHeaderRecord : public DeviceFIPHeaderBase {
public:
    static constexpr size_t certSlots = std::extent_v<decltype(R::cert_entry)>;

    // A layout's template: zeroes, the ToC header with `flags`, the five image UUIDs and the
    // certificate UUIDs in slot order.
    static R makeTemplate(uint64_t flags, const deviceFIPToc::UUID* const (&certUUIDs)[certSlots])
    {
        using namespace deviceFIPToc;
        R t;
        std::memset(&t, 0, sizeof t);
        writeTocHeader(t.toc_hdr, flags);
        for (int i = 0; i < 5; ++i) std::memcpy(t.image_entry[i].uuid, *IMAGE_UUIDS[i], sizeof(UUID));
        for (size_t i = 0; i < certSlots; ++i) std::memcpy(t.cert_entry[i].uuid, *certUUIDs[i], sizeof(UUID));
        return t;
    }

    uint64_t size() const override { return sizeof(R); }
    unsigned char* data() override { return reinterpret_cast<unsigned char*>(record_.get()); }
    unsigned char* nonce() override { return record_->nonce; }
    fip_toc_entry_s* bl30Entry() override { return &record_->image_entry[0]; }
    fip_toc_entry_s* bl40Entry() override { return &record_->image_entry[1]; }
    fip_toc_entry_s* bl31Entry() override { return &record_->image_entry[2]; }
    fip_toc_entry_s* bl32Entry() override { return &record_->image_entry[3]; }
    fip_toc_entry_s* bl33Entry() override { return &record_->image_entry[4]; }
    CertPair bl30Cert() override { refuseCertificates(layout_); }
    CertPair bl40Cert() override { refuseCertificates(layout_); }
    CertPair bl31Cert() override { refuseCertificates(layout_); }
    CertPair bl32Cert() override { refuseCertificates(layout_); }
    CertPair bl33Cert() override { refuseCertificates(layout_); }
    CertPair krnlCert() override { refuseCertificates(layout_); }
    unsigned char* checksum() override { return record_->chksum; }
    uint64_t checksumSize() const override { return sizeof(record_->chksum); }

protected:
    // `layout` names the layout ("full", "compact") where certificate pairs are refused.
    DeviceFIPHeaderRecord(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn, const R& tmpl,
                          const char* layout)
        : DeviceFIPHeaderBase(scheme, schemeBlobIn), record_(std::make_shared<R>()), layout_(layout)
    {
        std::memcpy(record_.get(), &tmpl, sizeof(R));
        // The certificate slots follow the table of contents, one "rsa,none" pair each.
        for (size_t i = 0; i < certSlots; ++i) {
            record_->cert_entry[i].offset_address.set(offsetof(R, cert) + sizeof(__fip_cert) * i);
            record_->cert_entry[i].size.set(sizeof(__fip_cert));
        }
    }

private:
    std::shared_ptr<R> record_;
    const char* layout_;
};

}  // namespace image
