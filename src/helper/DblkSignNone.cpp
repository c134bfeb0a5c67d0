/*
 * Lays out and fills the unsigned trailer that the signed block kinds build on. layout puts the
 * trailer just before the checksum, with the end marker at its start and the DUID field after the
 * marker; finishTrailer writes the DUID and the marker.
 */
#include "helper/DblkSignNone.h"

#include <cstring>

#include "data/Invariant.h"

namespace helper {

DblkSignNone::DblkSignNone(bool hasChecksum, bool hasNonce) : DblkBase(hasChecksum, hasNonce) {}

uint64_t DblkSignNone::sizeFor(uint64_t payloadLength) const
{
    const uint64_t withoutTrailer = DblkBase::sizeFor(payloadLength);
    VORN_INVARIANT(withoutTrailer <= UINT64_MAX - trailerSize());
    return withoutTrailer + trailerSize();
}

uint64_t DblkSignNone::trailerSize() const { return kNoSigTrailerSize; }

void DblkSignNone::layout()
{
    // The range must hold the nonce, the trailer and the checksum.
    VORN_INVARIANT(length_ >= baseOverhead() && length_ - baseOverhead() >= trailerSize());
    DblkBase::layout();
    // Example: a 1000-byte range with a checksum gives trailer = start + 1000 - 32 - 48 = start +
    // 920, so the payload ends at byte 920.
    trailer_ = start_ + length_ - (hasChecksum_ ? kChecksumSize : 0) - trailerSize();
    payloadLength_ = static_cast<uint64_t>(trailer_ - payload_);
    endMarker_ = trailer_;
    duidField_ = trailer_ + kEndMarkerSize;
    encryptedLength_ = static_cast<uint64_t>(trailer_ + kEndMarkerSize - start_);
}

bool DblkSignNone::inClear() const
{
    VORN_INVARIANT(endMarker_ != nullptr);
    uint64_t agreeing = 0;
    for (uint64_t i = 0; i < kEndMarkerSize; ++i) agreeing += endMarker_[i] == static_cast<unsigned char>(kEndMarker[i]);
    // Example: 8 of 16 bytes agreeing gives 16 >= 16, so the marker counts as clear.
    return 2 * agreeing >= kEndMarkerSize;
}

void DblkSignNone::finishTrailer(bool)
{
    writeDUID();
    writeEndMarker();
}

void DblkSignNone::writeDUID()
{
    VORN_INVARIANT(duidField_ != nullptr);
    std::memcpy(duidField_, duidHash_, kDUIDSize);
}

void DblkSignNone::writeEndMarker()
{
    VORN_INVARIANT(endMarker_ != nullptr);
    std::memcpy(endMarker_, kEndMarker, sizeof kEndMarker);
}

}  // namespace helper
