#pragma once

#include <cstdint>

#include "helper/DblkBase.h"

namespace helper {

// A data block with an unsigned trailer: end marker, DUID field, signature control (48 bytes).
// Encryption covers the nonce, the payload and the end marker; the rest of the trailer stays clear.
class DblkSignNone : public DblkBase {
public:
    static constexpr char kEndMarker[16] = {'D', 'B', 'L', 'K', '_', 'P', 'A', 'Y',
                                            'L', 'O', 'A', 'D', '_', 'E', 'N', 'D'};
    static constexpr uint64_t kEndMarkerSize = sizeof kEndMarker;
    static constexpr uint64_t kDUIDSize = data::kDUIDSize;
    static constexpr uint64_t kNoSigTrailerSize = 48;

    DblkSignNone(bool hasChecksum, bool hasNonce);

    uint64_t sizeFor(uint64_t payloadLength) const override;
    void finishTrailer(bool withControl) override;
    void writeDUID() override;
    void writeEndMarker() override;
    virtual uint64_t trailerSize() const;
    void layout() override;

    unsigned char* trailer() const { return trailer_; }
    unsigned char* endMarker() const { return endMarker_; }
    // Whether the block lies in the clear, as its end marker tells, which encryption covers: a marker
    // that agrees with the end marker in at least half its bytes is a clear one, damaged or not
    // (ciphertext agrees in a byte or two at most, but for odds of about 1 in 10^15).
    bool inClear() const;
    unsigned char* duidField() const { return duidField_; }

protected:
    unsigned char* trailer_ = nullptr;
    unsigned char* endMarker_ = nullptr;
    unsigned char* duidField_ = nullptr;
};

}  // namespace helper
