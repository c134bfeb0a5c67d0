#include "helper/DblkSignSingle.h"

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
    std::fflush(stdout);
    std::fputs(text, stderr);
    std::exit(-1);
}

[[noreturn]] void rsaAreaSizeError(long size)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: RSA signature buffer size must be 512 (instead of %ld)\n", size);
    std::exit(-1);
}

[[noreturn]] void rsaSignatureSizeError(long size)
{
    std::fflush(stdout);
    std::fprintf(stderr, "ERROR: signature size (%ld) > 512 bytes\n", size);
    std::exit(-1);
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
    if (withControl) writeControl(setOf(*trailerItem_->fields().sig), SignatureControl{});
}

void DblkSignSingle::signSet(const SigSet& set, const SigningKeys& keys, const SignatureControl& control)
{
    writeControl(set, control);

    if (set.rsa != nullptr) {
        if (set.rsaSize != kRsaAreaSize) {
            rsaAreaSizeError(static_cast<long>(set.rsaSize));
        }
        std::memset(set.rsa, 0, set.rsaSize);
        if (keys.rsa) {
            unsigned char scratch[RSABase::kSignatureCapacity] = {};
            uint64_t sigLen = 0;
            if (keys.rsa->signData(scratch, &sigLen, payload_, static_cast<uint64_t>(set.rsa - payload_)) != 0) {
                reportAndExit("ERROR: failed when generating RSASSA-PSS signature\n");
            }
            if (sigLen > kRsaAreaSize) rsaSignatureSizeError(static_cast<long>(sigLen));
            std::memcpy(set.rsa, scratch, sigLen);
        }
    }

    if (set.pqc != nullptr) {
        if (set.pqcSize != kPqcAreaSize) {
            Failure::fatal("PQC signature buffer size must be 4640 (instead of %ld)\n", static_cast<long>(set.pqcSize));
        }
        std::memset(set.pqc, 0, set.pqcSize);
        if (keys.pqc) {
            hash::SHA3_512 sha3;
            sha3.update(payload_, static_cast<size_t>(set.pqc - payload_));
            data::Buffer digest;
            sha3.finish(digest);
            data::Buffer sig;
            if (!keys.pqc->sign(sig, digest.data(), digest.size())) Failure::fatal("fail when generating PQC signature");
            if (sig.size() > set.pqcSize) {
                Failure::fatal("PQC signature buffer is too small (to store %ld bytes)\n", static_cast<long>(sig.size()));
            }
            std::memcpy(set.pqc, sig.data(), sig.size());
        }
    }

    keepPartials(set);
}

void DblkSignSingle::keepPartials(const SigSet& set)
{
    const size_t n = static_cast<size_t>(set.end - payload_);

    Hash sha256;
    sha256.init();
    sha256.update(payload_, n);
    if (!sha256Partial_) sha256Partial_ = std::make_unique<sha256_partial_t>();
    std::memset(sha256Partial_.get(), 0, sizeof(sha256_partial_t));
    sha256.exportPartial(sha256Partial_.get());

    hash::SHA3_512 sha3;
    sha3.update(payload_, n);
    auto rec = std::make_shared<__sha3_512_partial>();
    std::memset(rec.get(), 0, sizeof(__sha3_512_partial));
    sha3.exportPartial(rec.get());
    sha3Partial_ = rec;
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
