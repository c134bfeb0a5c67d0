#pragma once

#include <memory>

#include "data/AuthScheme.h"
#include "data/ItemKRVDblkAuthDbl.h"
#include "helper/DblkSignSingle.h"

namespace helper {

// A data block with two signature sets: the chipset set (as in DblkSignSingle) and the device set
// right after it. The first pass signs the chipset set and embeds the partial records of every
// byte from the payload to the end of that set into the device set's areas (SHA-256 into the RSA
// area, SHA3-512 into the ML-DSA area, as far as they are present); the second pass resumes them,
// so the second party never needs the payload. Both sets' signatures cover the bytes from the
// payload up to their own RSA area (RSA) or ML-DSA area (ML-DSA).
class DblkSignDouble : public DblkSignSingle {
public:
    DblkSignDouble(const data::KRVScheme& scheme, bool hasChecksum, bool hasNonce);
    ~DblkSignDouble() override;

    void finishTrailer(bool withControl) override;
    uint64_t trailerSize() const override;
    void layout() override;
    void sign(const SigningKeys& keys, const SignatureControl& control) override;
    void prepareHashes() override;

    // The second signature set, from the records embedded in it; reads nothing of the payload.
    void signSecond(const SigningKeys& keys, const SignatureControl& control);
    // Zeroes the second set's areas and copies the kept records to their starts.
    void embedPartials();
    // Whether the records at the starts of the second set's areas resume the hashes of the bytes they
    // cover, from the payload to the end of the first set, as they stand. Meaningful for a block in
    // the clear only; hashes those bytes once.
    bool embeddedPartialsMatch() const;
    // Whether the second set is signed already: none of its areas opens with its partial record and
    // one holds bytes past where its record would end (a signature is longer than the record). The
    // areas lie outside the encrypted range, so this is told for any block.
    bool secondSetSigned() const;

    const data::KRVScheme& krvScheme() const { return krvScheme_; }
    const std::shared_ptr<data::ItemKRVDblkAuthDbl>& doubleTrailerItem() const { return dblTrailerItem_; }

protected:
    SigSet secondSet() const;

    data::KRVScheme krvScheme_;
    std::shared_ptr<data::ItemKRVDblkAuthDbl> dblTrailerItem_;

    // The second set reads the SHA-256 record (its RSA area, and the partial-state outputs of the
    // drivers) and, when it has an ML-DSA area, the SHA3-512 record.
    KeptRecords recordsRead() const override;
};

}  // namespace helper
