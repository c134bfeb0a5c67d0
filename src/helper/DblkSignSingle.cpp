/*
 * Signs one signature set in a block trailer and keeps the hash partial records that a derived
 * kind asks for. setOf turns a signature item into raw addresses. signSet writes the control
 * record, then feeds one RangeHasher forward from the payload: it takes the SHA-256 digest at the
 * RSA area and the SHA3-512 digest at the ML-DSA area, and runs on to the set's end only when
 * recordsRead wants records. Bad area sizes and signer failures end the run through Failure or the
 * local reporters.
 */
#include "helper/DblkSignSingle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/Buffer.h"
#include "data/Invariant.h"
#include "helper/Failure.h"
#include "helper/Hash.h"
#include "helper/hash/SHA3_512.h"

namespace helper {

namespace {

[[noreturn]] void reportAndExit(const char* text)
{
    // Standard output is flushed first, so earlier progress lines appear before the error on
    // stderr.
    std::fflush(stdout);
    std::fputs(text, stderr);
    helper::Failure::exitRun();
}

[[noreturn]] void rsaAreaSizeError(const char* what, long size)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: %s buffer size must be 512 (instead of %ld)\n", what, size);
    helper::Failure::exitRun();
}

[[noreturn]] void rsaSignatureSizeError(long size)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: signature size (%ld) > 512 bytes\n", size);
    helper::Failure::exitRun();
}

}  // namespace

DblkSignSingle::DblkSignSingle(const data::AuthScheme& scheme, bool hasChecksum, bool hasNonce)
    : DblkSignNone(hasChecksum, hasNonce),
      scheme_(scheme),
      trailerItem_(std::make_shared<data::ItemKRVDblkAuthSgl>(scheme))
{
}

DblkSignSingle::~DblkSignSingle() = default;

uint64_t DblkSignSingle::trailerSize() const { return trailerItem_->size(); }

void DblkSignSingle::layout()
{
    DblkSignNone::layout();
    trailerItem_->attach(trailer_, trailerItem_->size());
}

DblkSignSingle::SigSet DblkSignSingle::setOf(data::ItemKRVSigData& sig)
{
    auto& f = sig.fields();
    SigSet set;
    set.control = f.ctrl_data->data();
    VORN_INVARIANT(set.control != nullptr);
    set.rsa = f.sigrsa->data();
    set.rsaSize = set.rsa != nullptr ? f.sigrsa->size() : 0;
    set.pqc = f.sigpqc->data();
    set.pqcSize = set.pqc != nullptr ? f.sigpqc->size() : 0;
    // The set's end is measured from the control address by the signature item's size.
    set.end = set.control + sig.size();
    return set;
}

void DblkSignSingle::writeControl(const SigSet& set, const SignatureControl& control)
{
    const __krv_sigctl record = control.record();
    std::memcpy(set.control, &record, sizeof record);
}

void DblkSignSingle::finishTrailer(bool withControl)
{
    DblkSignNone::finishTrailer(withControl);
    // The base writes the DUID and the end marker; the default control record is added only when
    // asked.
    if (withControl) writeControl(setOf(*trailerItem_->fields().sig), SignatureControl{});
}

void DblkSignSingle::signSet(const SigSet& set, const SigningKeys& keys, const SignatureControl& control)
{
    writeControl(set, control);

    // One pass per hash over the set: each signature's digest is taken on the way, and the pass
    // goes on to the set's end only where a kept record is read.
    const KeptRecords keep = recordsRead();
    // Each hash runs only if a signature needs it or a record is kept. Example: with no keys and
    // no kept records, neither hash runs and the areas are only zeroed.
    RangeHasher hasher(payload_, (set.rsa != nullptr && keys.rsa) || keep.sha256,
                       (set.pqc != nullptr && keys.pqc) || keep.sha3);

    if (set.rsa != nullptr) {
        checkRsaArea(set, "RSA signature");
        std::memset(set.rsa, 0, set.rsaSize);
        if (keys.rsa) {
            hasher.upTo(set.rsa);
            unsigned char digest[32];
            // finishCopy leaves the running state intact, so the same pass goes on toward the
            // ML-DSA area and the set's end.
            hasher.sha256().finishCopy(digest);
            placeRsaSignature(set, *keys.rsa, digest);
        }
    }

    if (set.pqc != nullptr) {
        checkPqcArea(set);
        std::memset(set.pqc, 0, set.pqcSize);
        if (keys.pqc) {
            // The hasher carries on across the RSA area, which by now holds the new signature or
            // zeros, so the ML-DSA digest covers it.
            hasher.upTo(set.pqc);
            data::Buffer digest;
            hasher.sha3().finishCopy(digest);
            placePqcSignature(set, *keys.pqc, digest);
        }
    }

    // The records are taken at the set's end, after the areas were signed or zeroed, so they
    // include those bytes.
    if (keep.sha256 || keep.sha3) hasher.upTo(set.end);
    keepRecords(hasher, keep);
}

void DblkSignSingle::checkRsaArea(const SigSet& set, const char* what)
{
    if (set.rsaSize != kRsaAreaSize) rsaAreaSizeError(what, static_cast<long>(set.rsaSize));
}

void DblkSignSingle::checkPqcArea(const SigSet& set)
{
    if (set.pqcSize != kPqcAreaSize) {
        Failure::fatal("PQC signature buffer size must be 4640 (instead of %ld)\n", static_cast<long>(set.pqcSize));
    }
}

void DblkSignSingle::placeRsaSignature(const SigSet& set, RSABase& signer, const unsigned char digest[32])
{
    // The signature is built in scratch space sized to the signer's capacity and checked against
    // the 512-byte area before it is copied in.
    unsigned char scratch[RSABase::kSignatureCapacity] = {};
    uint64_t sigLen = 0;
    if (signer.signHash(scratch, &sigLen, digest) != 0) {
        reportAndExit("ERROR: failed when generating RSASSA-PSS signature\n");
    }
    if (sigLen > kRsaAreaSize) rsaSignatureSizeError(static_cast<long>(sigLen));
    std::memcpy(set.rsa, scratch, sigLen);
}

void DblkSignSingle::placePqcSignature(const SigSet& set, PQCBase& signer, const data::Buffer& digest)
{
    data::Buffer sig;
    if (!signer.sign(sig, digest.data(), digest.size())) Failure::fatal("fail when generating PQC signature");
    if (sig.size() > set.pqcSize) {
        Failure::fatal("PQC signature buffer is too small (to store %ld bytes)\n", static_cast<long>(sig.size()));
    }
    std::memcpy(set.pqc, sig.data(), sig.size());
}

void DblkSignSingle::keepPartials(const SigSet& set)
{
    const KeptRecords keep = recordsRead();
    RangeHasher hasher(payload_, keep.sha256, keep.sha3);
    // No signature is made here; the hash runs straight to the set's end, and only when a record
    // is kept.
    if (keep.sha256 || keep.sha3) hasher.upTo(set.end);
    keepRecords(hasher, keep);
}

DblkSignSingle::KeptRecords DblkSignSingle::recordsRead() const
{
    // Nothing continues from a single set: no later party signs a second set of this block.
    return KeptRecords{false, false};
}

void DblkSignSingle::keepRecords(const RangeHasher& hasher, const KeptRecords& keep)
{
    if (keep.sha256) {
        // An existing record is reused and cleared before the export fills it.
        if (!sha256Partial_) sha256Partial_ = std::make_unique<sha256_partial_t>();
        std::memset(sha256Partial_.get(), 0, sizeof(sha256_partial_t));
        hasher.sha256().exportPartial(sha256Partial_.get());
    } else {
        // Dropping the record makes copySha256Partial write zeros and not a stale state.
        sha256Partial_.reset();
    }
    if (keep.sha3) {
        auto rec = std::make_shared<__sha3_512_partial>();
        std::memset(rec.get(), 0, sizeof(__sha3_512_partial));
        hasher.sha3().exportPartial(rec.get());
        sha3Partial_ = rec;
    } else {
        sha3Partial_.reset();
    }
}

DblkSignSingle::RangeHasher::RangeHasher(const unsigned char* from, bool sha256, bool sha3) : at_(from)
{
    if (sha256) {
        sha256_.emplace();
        sha256_->init();
    }
    // SHA3_512 is used right after construction, with no init call, unlike Hash.
    if (sha3) sha3_.emplace();
}

void DblkSignSingle::RangeHasher::upTo(const unsigned char* end)
{
    // at_ only moves forward, so boundaries must be asked for in block order (RSA area, ML-DSA
    // area, end); an earlier one fails the invariant.
    VORN_INVARIANT(end >= at_);
    // Both hashes take each slice while it is still in the cache.
    constexpr size_t kSlice = 16 * 1024;
    while (at_ < end) {
        // Example: 40000 bytes are fed as 16384, 16384 and 7232.
        const size_t n = std::min(static_cast<size_t>(end - at_), kSlice);
        if (sha256_) sha256_->update(at_, n);
        if (sha3_) sha3_->update(at_, n);
        at_ += n;
    }
}

Hash& DblkSignSingle::RangeHasher::sha256()
{
    VORN_INVARIANT(sha256_.has_value());
    return *sha256_;
}

const Hash& DblkSignSingle::RangeHasher::sha256() const
{
    VORN_INVARIANT(sha256_.has_value());
    return *sha256_;
}

hash::SHA3_512& DblkSignSingle::RangeHasher::sha3()
{
    VORN_INVARIANT(sha3_.has_value());
    return *sha3_;
}

const hash::SHA3_512& DblkSignSingle::RangeHasher::sha3() const
{
    VORN_INVARIANT(sha3_.has_value());
    return *sha3_;
}

void DblkSignSingle::sign(const SigningKeys& keys, const SignatureControl& control)
{
    VORN_INVARIANT(start_ != nullptr);
    signSet(setOf(*trailerItem_->fields().sig), keys, control);
}

void DblkSignSingle::prepareHashes()
{
    VORN_INVARIANT(start_ != nullptr);
    const SigSet set = setOf(*trailerItem_->fields().sig);
    // The areas are zeroed first, so the kept records hash zeros there and not whatever the areas
    // held.
    if (set.rsa != nullptr) std::memset(set.rsa, 0, set.rsaSize);
    if (set.pqc != nullptr) std::memset(set.pqc, 0, set.pqcSize);
    keepPartials(set);
}

void DblkSignSingle::copySha256Partial(unsigned char* dst) const
{
    if (sha256Partial_) std::memcpy(dst, sha256Partial_.get(), sizeof(sha256_partial_t));
    else std::memset(dst, 0, sizeof(sha256_partial_t));
}

void DblkSignSingle::copySha3Partial(unsigned char* dst) const
{
    if (sha3Partial_) std::memcpy(dst, sha3Partial_.get(), sizeof(__sha3_512_partial));
    else std::memset(dst, 0, sizeof(__sha3_512_partial));
}

}  // namespace helper
