#pragma once

#include <cstdint>

#include "data/Buffer.h"
#include "data/Records.h"

namespace helper {

class ProtKey;

// A data block over a byte range: optional 16-byte nonce, payload, trailer (in derived kinds),
// optional 32-byte SHA-256 checksum of every byte before it. The plain block has no trailer:
// encryption covers everything before the checksum.
//
// Driver order for one block: construct, attach (or allocate), setDUID, finishTrailer (or
// writeEndMarker) and setNonce, sign, encrypt, updateChecksum.
class DblkBase {
public:
    static constexpr uint64_t kNonceSize = data::kNonceSize;
    static constexpr uint64_t kChecksumSize = data::kHashSize;

    DblkBase(bool hasChecksum, bool hasNonce);
    virtual ~DblkBase();
    DblkBase(const DblkBase&) = delete;
    DblkBase& operator=(const DblkBase&) = delete;

    // Bytes a block of this kind needs around a payload of the given length.
    virtual uint64_t sizeFor(uint64_t payloadLength) const;
    virtual void finishTrailer(bool withControl);
    // Copies 16 bytes to the block start, or draws them at random when nonce is null.
    virtual void setNonce(const unsigned char* nonce);
    virtual void writeDUID();
    virtual void writeEndMarker();
    // Computes the addresses and lengths from the attached range (run by attach). A range too
    // short for the nonce, trailer and checksum is a broken invariant.
    virtual void layout();

    // Binds the block to the caller's bytes (never freed by the block) and lays it out.
    void attach(unsigned char* start, uint64_t length);
    // Gives the block its own zero-filled storage and attaches to it.
    void allocate(uint64_t length);
    // DUID hash := SHA-256 of the label.
    void setDUID(const char* label);
    void encrypt(const ProtKey& key);
    void updateChecksum();

    bool hasChecksum() const { return hasChecksum_; }
    bool hasNonce() const { return hasNonce_; }
    bool encrypted() const { return encrypted_; }
    const unsigned char* duidHash() const { return duidHash_; }
    unsigned char* start() const { return start_; }
    uint64_t length() const { return length_; }
    unsigned char* payload() const { return payload_; }
    uint64_t payloadLength() const { return payloadLength_; }
    uint64_t encryptedLength() const { return encryptedLength_; }
    // Null when the block has no checksum.
    unsigned char* checksum() const { return checksum_; }

protected:
    // Bytes the block needs besides the payload (nonce and checksum here; derived kinds add their trailer).
    uint64_t baseOverhead() const;

    unsigned char duidHash_[32] = {};
    bool hasChecksum_;
    bool hasNonce_;
    bool encrypted_ = false;
    uint64_t length_ = 0;
    uint64_t payloadLength_ = 0;
    uint64_t encryptedLength_ = 0;
    unsigned char* start_ = nullptr;
    unsigned char* payload_ = nullptr;
    unsigned char* checksum_ = nullptr;
    data::Buffer own_;
};

}  // namespace helper
