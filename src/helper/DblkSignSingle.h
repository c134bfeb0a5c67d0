#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "data/AuthScheme.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/ItemKRVSigData.h"
#include "data/Records.h"
#include "helper/DblkSignNone.h"
#include "helper/Hash.h"
#include "helper/SignatureControl.h"
#include "helper/SigningKeys.h"
#include "helper/hash/SHA3_512.h"

namespace helper {

// A data block with one signature set after its end marker and DUID. The RSA signature covers
// the bytes from the payload up to the RSA area; the ML-DSA signature signs the SHA3-512 digest
// of the bytes up to the ML-DSA area (so also the RSA area). The nonce is never signed.
// Only a block whose records something reads keeps SHA-256 and SHA3-512 partial records of the
// bytes up to the end of the set: DblkSignDouble, whose second set continues from them. A single
// set, signed or not, hashes only what its signatures cover.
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

    // Copy the kept records out (zeros when none is kept, as for every single-set block).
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

    // The checks every signed set makes, and the placing of a signature once its digest is made.
    // A bad RSA area size ends the run with "ERROR: <what> buffer size must be 512 (...)".
    static void checkRsaArea(const SigSet& set, const char* what);
    static void checkPqcArea(const SigSet& set);
    // Signs the SHA-256 digest into the (zeroed) RSA area.
    static void placeRsaSignature(const SigSet& set, RSABase& signer, const unsigned char digest[32]);
    // Signs the SHA3-512 digest into the (zeroed) ML-DSA area.
    static void placePqcSignature(const SigSet& set, PQCBase& signer, const data::Buffer& digest);
    void keepPartials(const SigSet& set);

    data::AuthScheme scheme_;
    std::shared_ptr<data::ItemKRVDblkAuthSgl> trailerItem_;
    std::unique_ptr<sha256_partial_t> sha256Partial_;
    std::shared_ptr<__sha3_512_partial> sha3Partial_;

    // Which partial records a hashed set keeps: those that something reads afterwards.
    struct KeptRecords {
        bool sha256 = false;
        bool sha3 = false;
    };
    virtual KeptRecords recordsRead() const;

    // Hashes a signed range once, front to back, with each hash asked for; digests and partial
    // records are taken at the boundaries reached so far.
    class RangeHasher {
    public:
        RangeHasher(const unsigned char* from, bool sha256, bool sha3);
        void upTo(const unsigned char* end);
        Hash& sha256();
        const Hash& sha256() const;
        hash::SHA3_512& sha3();
        const hash::SHA3_512& sha3() const;

    private:
        const unsigned char* at_;
        std::optional<Hash> sha256_;
        std::optional<hash::SHA3_512> sha3_;
    };

private:
    void keepRecords(const RangeHasher& hasher, const KeptRecords& keep);
};

}  // namespace helper
