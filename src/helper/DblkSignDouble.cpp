/*
 * Two-pass signing of a block with a chipset signature set and a device signature set. layout
 * attaches both trailer items over the same trailer bytes. In the first pass, sign or
 * prepareHashes runs the single-set logic; because recordsRead asks for records, that logic keeps
 * partial records of the bytes from the payload to the end of the first set, and embedPartials
 * copies them into the second set's areas. signSecond later reads the records back from those
 * areas, resumes each hash over the second set's fields and puts signatures in place of the
 * records, without reading the payload.
 */
#include "helper/DblkSignDouble.h"

#include <algorithm>
#include <cstring>

#include "data/Buffer.h"
#include "data/Invariant.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Hash.h"
#include "helper/hash/SHA3_512.h"

namespace helper {

DblkSignDouble::DblkSignDouble(const data::KRVScheme& scheme, bool hasChecksum, bool hasNonce)
    : DblkSignSingle(scheme.chipset, hasChecksum, hasNonce),
      krvScheme_(scheme),
      dblTrailerItem_(std::make_shared<data::ItemKRVDblkAuthDbl>(scheme))
{
}

DblkSignDouble::~DblkSignDouble() = default;

uint64_t DblkSignDouble::trailerSize() const { return dblTrailerItem_->size(); }

void DblkSignDouble::layout()
{
    // The single-set item maps the first set at the trailer start; the double item maps the
    // same bytes and the second set after them.
    DblkSignSingle::layout();
    dblTrailerItem_->attach(trailer_, dblTrailerItem_->size());
}

DblkSignSingle::SigSet DblkSignDouble::secondSet() const { return setOf(*dblTrailerItem_->fields().sig_2nd); }

DblkSignSingle::KeptRecords DblkSignDouble::recordsRead() const
{
    return KeptRecords{true, secondSet().pqc != nullptr};
}

void DblkSignDouble::finishTrailer(bool withControl)
{
    DblkSignSingle::finishTrailer(withControl);
    // The second set's control is written whatever withControl says; signSecond overwrites it
    // later with the caller's control.
    writeControl(secondSet(), SignatureControl{});
}

void DblkSignDouble::sign(const SigningKeys& keys, const SignatureControl& control)
{
    DblkSignSingle::sign(keys, control);
    // Embedding must follow the single-set pass, because that pass exports the records at its end;
    // called earlier, the areas would get zeros or an older record.
    embedPartials();
}

void DblkSignDouble::prepareHashes()
{
    DblkSignSingle::prepareHashes();
    // prepareHashes zeroes the first set's areas and keeps the records without signing, so the
    // embedded records cover an unsigned first set.
    embedPartials();
}

void DblkSignDouble::embedPartials()
{
    VORN_INVARIANT(start_ != nullptr);
    const SigSet set = secondSet();
    if (set.rsa != nullptr) {
        VORN_INVARIANT(set.rsaSize >= sizeof(sha256_partial_t));
        // The whole area is zeroed before the record goes in, so every byte past the record is
        // zero; secondSetSigned relies on this to tell an area with a record from a signed one.
        std::memset(set.rsa, 0, set.rsaSize);
        copySha256Partial(set.rsa);
    }
    if (set.pqc != nullptr) {
        VORN_INVARIANT(set.pqcSize >= sizeof(__sha3_512_partial));
        std::memset(set.pqc, 0, set.pqcSize);
        copySha3Partial(set.pqc);
    }
}

bool DblkSignDouble::embeddedPartialsMatch() const
{
    VORN_INVARIANT(start_ != nullptr);
    const SigSet first = setOf(*trailerItem_->fields().sig);
    const SigSet second = secondSet();
    // Only the hashes whose records are present are run, over the same range keepPartials hashed,
    // so a changed byte there makes the compared state differ.
    RangeHasher hasher(payload_, second.rsa != nullptr, second.pqc != nullptr);
    hasher.upTo(first.end);
    if (second.rsa != nullptr) {
        VORN_INVARIANT(second.rsaSize >= sizeof(sha256_partial_t));
        sha256_partial_t rec;
        // The record is copied into a local object, so it is read as a properly aligned struct and
        // not in place inside the block.
        std::memcpy(&rec, second.rsa, sizeof rec);
        if (!hasher.sha256().resumesTo(rec)) return false;
    }
    if (second.pqc != nullptr) {
        VORN_INVARIANT(second.pqcSize >= sizeof(__sha3_512_partial));
        __sha3_512_partial rec;
        std::memcpy(&rec, second.pqc, sizeof rec);
        if (!hasher.sha3().resumesTo(rec)) return false;
    }
    return true;
}

bool DblkSignDouble::secondSetSigned() const
{
    VORN_INVARIANT(start_ != nullptr);
    const SigSet set = secondSet();
    const auto opens = [](const unsigned char* area, uint64_t size, const char* record) {
        return area != nullptr && size >= sizeof(__krv_cmn_hdr) && CmnHdr::opens(area, record);
    };
    // An area that still opens with its partial-record header has not been signed yet, so the set
    // counts as unsigned if either area does.
    if (opens(set.rsa, set.rsaSize, texts::LABEL_SHA256_PARTIAL) || opens(set.pqc, set.pqcSize, texts::LABEL_SHA3_512_PARTIAL)) {
        return false;
    }
    // A signature reaches past the length of the record it replaced; a record, damaged or not, and a
    // set never prepared (zeros) do not.
    const auto signedArea = [](const unsigned char* area, uint64_t size, size_t record) {
        // For the 512-byte RSA area, any nonzero byte from the record's length up to 512 marks a
        // signature.
        return area != nullptr && size > record && std::any_of(area + record, area + size, [](unsigned char b) { return b != 0; });
    };
    return signedArea(set.rsa, set.rsaSize, sizeof(sha256_partial_t)) || signedArea(set.pqc, set.pqcSize, sizeof(__sha3_512_partial));
}

void DblkSignDouble::signSecond(const SigningKeys& keys, const SignatureControl& control)
{
    VORN_INVARIANT(start_ != nullptr);
    const SigSet set = secondSet();
    // The control goes in first because both digests below hash it.
    writeControl(set, control);

    if (set.rsa != nullptr) {
        checkRsaArea(set, "signature");
        auto rec = std::make_unique<sha256_partial_t>();
        // The record is copied out before the area is zeroed and overwritten; the copy also
        // becomes the kept sha256Partial_.
        std::memcpy(rec.get(), set.rsa, sizeof(sha256_partial_t));
        Hash sha256;
        sha256.init();
        sha256.importPartial(rec.get());
        // The resumed state already covers the payload up to the end of the first set; only the
        // second control is added here.
        sha256.update(set.control, sizeof(__krv_sigctl));
        unsigned char digest[32];
        sha256.finish(digest);

        // Without an RSA key the area stays zeroed, so its record survives only in sha256Partial_.
        std::memset(set.rsa, 0, set.rsaSize);
        if (keys.rsa) placeRsaSignature(set, *keys.rsa, digest);
        sha256Partial_ = std::move(rec);
    }

    if (set.pqc != nullptr) {
        checkPqcArea(set);
        auto rec = std::make_shared<__sha3_512_partial>();
        std::memcpy(rec.get(), set.pqc, sizeof(__sha3_512_partial));
        hash::SHA3_512 sha3;
        sha3.importPartial(rec.get());
        sha3.update(set.control, sizeof(__krv_sigctl));
        // The RSA area is hashed after its signature was placed, so the ML-DSA digest covers the
        // second RSA signature, or zeros when there is no RSA key.
        if (set.rsa != nullptr) sha3.update(set.rsa, set.rsaSize);
        data::Buffer digest;
        sha3.finish(digest);

        // Without a signer the area keeps its record for a later party.
        if (keys.pqc) {
            std::memset(set.pqc, 0, set.pqcSize);
            placePqcSignature(set, *keys.pqc, digest);
        }
        // The record is kept whether or not an ML-DSA key signed, so copySha3Partial can still
        // hand it on.
        sha3Partial_ = rec;
    }
}

}  // namespace helper
