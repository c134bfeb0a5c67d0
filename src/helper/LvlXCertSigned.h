#pragma once

#include <cstdint>
#include <memory>

#include "data/ItemKRVLvlXCert.h"
#include "helper/DblkSignSingle.h"
#include "helper/LvlXCertBase.h"

namespace helper {

// A signed level certificate: the common part followed by one signature set of the
// certificate's scheme. As a data block it has no nonce and no checksum: the common part is its
// payload, so the signatures cover the header, nonce, keys, EPK pair, data and the trailer up to
// each area.
class LvlXCertSigned : public LvlXCertBase, public DblkSignSingle {
public:
    explicit LvlXCertSigned(const data::AuthScheme& scheme);
    ~LvlXCertSigned() override;

    // Installs the certificate item (already attached to the image bytes) and attaches the block
    // part over the same bytes.
    void setItem(const std::shared_ptr<data::ItemKRVLvlXCert>& item);
    const std::shared_ptr<data::ItemKRVLvlXCert>& item() const { return item_; }

    uint64_t size() const override { return size_; }
    data::ItemKRVLvlXCertCmn& items() const override;
    // With a next-level key held (the RSA key, or the ML-DSA key under a scheme without a classic
    // algorithm): signs with "random_nonce" zeroed, then puts the nonce back. Without one: signs
    // nothing and zeroes the whole signature data (control and areas).
    void sign(const SigningKeys& keys, const SignatureControl& control) override;
    // A range of any other length than size() ends the run ("incorrect Blob Size").
    void layout() override;

protected:
    void finishCertTrailer(bool withControl) override { finishTrailer(withControl); }

private:
    uint64_t size_;
    std::shared_ptr<data::ItemKRVLvlXCert> item_;
};

}  // namespace helper
