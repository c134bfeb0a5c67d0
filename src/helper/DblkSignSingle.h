#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/ItemKRVSigData.h"
#include "data/Records.h"
#include "helper/DblkSignNone.h"
#include "helper/SignatureControl.h"
#include "helper/SigningKeys.h"

namespace helper {

// A data block with one signature set after its end marker and DUID. The RSA signature covers
// the bytes from the payload up to the RSA area; the ML-DSA signature signs the SHA3-512 digest
// of the bytes up to the ML-DSA area (so also the RSA area). The nonce is never signed.
// Signing keeps SHA-256 and SHA3-512 partial records of the bytes up to the end of the set, from
// which a second party can continue (see DblkSignDouble).
class DblkSignSingle : public DblkSignNone {
public:
    static constexpr uint64_t kRsaAreaSize = 512;
    static constexpr uint64_t kPqcAreaSize = 4640;

    DblkSignSingle(const data::AuthScheme& scheme, bool hasChecksum, bool hasNonce);
    ~DblkSignSingle() override;

    void finishTrailer(bool withControl) override;
    uint64_t trailerSize() const override;
    void layout() override;
    virtual void sign(const SigningKeys& keys, const SignatureControl& control);
    virtual void prepareHashes();

    // Copy the kept records out (zeros when none was made yet).
    void copySha256Partial(unsigned char* dst) const;
    void copySha3Partial(unsigned char* dst) const;

    const data::AuthScheme& scheme() const { return scheme_; }
    const std::shared_ptr<data::ItemKRVDblkAuthSgl>& trailerItem() const { return trailerItem_; }

protected:
    // The addresses of one signature set; an absent area has a null address.
    struct SigSet {
        unsigned char* control = nullptr;
        unsigned char* rsa = nullptr;
        uint64_t rsaSize = 0;
        unsigned char* pqc = nullptr;
        uint64_t pqcSize = 0;
        unsigned char* end = nullptr;
    };
    static SigSet setOf(data::ItemKRVSigData& sig);
    static void writeControl(const SigSet& set, const SignatureControl& control);

    void signSet(const SigSet& set, const SigningKeys& keys, const SignatureControl& control);
    void keepPartials(const SigSet& set);

    data::AuthScheme scheme_;
    std::shared_ptr<data::ItemKRVDblkAuthSgl> trailerItem_;
    std::unique_ptr<sha256_partial_t> sha256Partial_;
    std::shared_ptr<__sha3_512_partial> sha3Partial_;
};

}  // namespace helper
