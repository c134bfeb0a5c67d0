/*
 * Lays out a data block over a byte range: an optional nonce at the start, an optional checksum at
 * the end, and the payload between them. attach or allocate sets the range and recomputes the
 * layout, and setNonce, encrypt and updateChecksum then work on that range. Encryption covers
 * every byte except the checksum, and the checksum hashes every byte before it. The order of those
 * two calls therefore decides whether the checksum covers plain or encrypted bytes.
 */
#include "helper/DblkBase.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/Invariant.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"
#include "helper/Hash.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"

namespace helper {

DblkBase::DblkBase(bool hasChecksum, bool hasNonce) : hasChecksum_(hasChecksum), hasNonce_(hasNonce) {}

DblkBase::~DblkBase() = default;

uint64_t DblkBase::baseOverhead() const
{
    return (hasNonce_ ? kNonceSize : 0) + (hasChecksum_ ? kChecksumSize : 0);
}

uint64_t DblkBase::sizeFor(uint64_t payloadLength) const
{
    // Guards the addition against wrapping past UINT64_MAX.
    VORN_INVARIANT(payloadLength <= UINT64_MAX - baseOverhead());
    return payloadLength + baseOverhead();
}

// The base versions of these three steps end the run with a fatal failure.
void DblkBase::finishTrailer(bool) { Failure::fatal("shall not be here"); }

void DblkBase::writeDUID() { Failure::fatal("shall not be here"); }

void DblkBase::writeEndMarker() { Failure::fatal("shall not be here"); }

void DblkBase::setNonce(const unsigned char* nonce)
{
    if (!hasNonce_) Failure::fatal("nonce buffer does not exit");
    VORN_INVARIANT(start_ != nullptr);
    // A given nonce is copied as kNonceSize bytes; a null pointer fills the nonce with fresh
    // random bytes instead.
    if (nonce != nullptr) {
        std::memcpy(start_, nonce, kNonceSize);
    } else {
        RNG(texts::RNG_DBLK_NONCE).generate(start_, kNonceSize);
    }
}

void DblkBase::attach(unsigned char* start, uint64_t length)
{
    // A null start is accepted only for an empty range. Each attach clears the encrypted flag and
    // lays out the new range.
    VORN_INVARIANT(start != nullptr || length == 0);
    start_ = start;
    length_ = length;
    encrypted_ = false;
    layout();
}

void DblkBase::allocate(uint64_t length)
{
    // Shrinking to zero first keeps the old bytes from carrying over into the new storage. The
    // block then points into storage it owns.
    own_.resize(0);
    own_.resize(length);
    attach(own_.data(), length);
}

// Stores the full 32-byte hash of the label, not the 16-byte DUID.
void DblkBase::setDUID(const char* label) { CmnHdr::duidHash(duidHash_, label); }

void DblkBase::layout()
{
    // A range too short for the fixed parts would give a wrapped payload length.
    VORN_INVARIANT(length_ >= baseOverhead());
    payload_ = start_ + (hasNonce_ ? kNonceSize : 0);
    // For length L with both parts present, the payload starts at kNonceSize and ends at L -
    // kChecksumSize.
    unsigned char* const end = start_ + length_ - (hasChecksum_ ? kChecksumSize : 0);
    checksum_ = hasChecksum_ ? end : nullptr;
    // The encrypted length runs from the start to the checksum, so it covers the nonce and the
    // payload but never the checksum.
    payloadLength_ = static_cast<uint64_t>(end - payload_);
    encryptedLength_ = static_cast<uint64_t>(end - start_);
}

void DblkBase::encrypt(const ProtKey& key)
{
    // Encrypts in place, over the first encryptedLength_ bytes.
    VORN_INVARIANT(start_ != nullptr || encryptedLength_ == 0);
    key.encrypt(start_, start_, encryptedLength_);
    encrypted_ = true;
}

void DblkBase::updateChecksum()
{
    // An unattached block, a block without a checksum, or one shorter than the checksum ends the
    // run. stdout is flushed first so the error appears after earlier output.
    if (!hasChecksum_ || start_ == nullptr || length_ < kChecksumSize) {
        std::fflush(stdout);
        std::fputs("ERROR: when update checksum of blob\n", stderr);
        helper::Failure::exitRun();
    }
    // Writes the digest into the last kChecksumSize bytes, hashing every byte before them,
    // including the nonce.
    Hash::sha256(start_ + length_ - kChecksumSize, start_, length_ - kChecksumSize);
}

}  // namespace helper
