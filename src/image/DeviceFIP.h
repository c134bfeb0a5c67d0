#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "data/Buffer.h"
#include "data/krvblob/ItemAuthDbl.h"
#include "data/krvblob/ItemAuthSgl.h"
#include "image/DeviceFIPHeaderBase.h"

namespace image {

// The device FIP: the header followed by the BL30, BL40, BL31, BL32 and BL33 blobs, each a data
// block padded with zeros to the next multiple of 4096 bytes. Every blob item owns zeroed storage
// of exactly its size; the driver fills, signs and encrypts the blobs in place, then serialises.
// Three further double blob items, under the blob-input scheme pair, receive ready-made BL40,
// BL31 and BL32 blobs; they are not part of the file.
class DeviceFIP {
public:
    static constexpr uint64_t BL40_PAYLOAD_SIZE = 0x18000;
    static constexpr uint64_t BL31_PAYLOAD_SIZE = 0x40000;
    static constexpr uint64_t BL32_PAYLOAD_SIZE = 0x80000;
    static constexpr uint64_t BL33_PAYLOAD_SIZE = 0x180000;
    static constexpr uint64_t BLOB_ALIGNMENT = 4096;

    // payloadSizes: the driver's payload lengths in blob order; only the first one, the BL30
    // payload length, is read (as a signed 32-bit value, which must be positive).
    DeviceFIP(std::shared_ptr<DeviceFIPHeaderBase> header, std::span<const uint64_t> payloadSizes);
    DeviceFIP(const DeviceFIP&) = delete;
    DeviceFIP& operator=(const DeviceFIP&) = delete;

    // Header size plus the five blobs (padding included).
    uint64_t size() const;
    // Builds the file bytes from the header and the five blobs into a new buffer that the device
    // FIP keeps until the next call; returns its first byte.
    unsigned char* serialize();

    // Zero padding that brings a data block of size dataSize to a multiple of 4096 bytes.
    static uint64_t paddingFor(uint64_t dataSize);

    const std::shared_ptr<DeviceFIPHeaderBase>& header() const { return header_; }
    const std::shared_ptr<data::krvblob::ItemAuthSgl>& bl30() const { return bl30_; }
    const std::shared_ptr<data::krvblob::ItemAuthDbl>& bl40() const { return bl40_; }
    const std::shared_ptr<data::krvblob::ItemAuthDbl>& bl31() const { return bl31_; }
    const std::shared_ptr<data::krvblob::ItemAuthDbl>& bl32() const { return bl32_; }
    const std::shared_ptr<data::krvblob::ItemAuthSgl>& bl33() const { return bl33_; }
    const std::shared_ptr<data::krvblob::ItemAuthDbl>& bl40In() const { return bl40In_; }
    const std::shared_ptr<data::krvblob::ItemAuthDbl>& bl31In() const { return bl31In_; }
    const std::shared_ptr<data::krvblob::ItemAuthDbl>& bl32In() const { return bl32In_; }

private:
    void makeSglBlobItem(std::shared_ptr<data::krvblob::ItemAuthSgl>& member, uint64_t payloadSize);
    void makeDblBlobItem(std::shared_ptr<data::krvblob::ItemAuthDbl>& member, uint64_t payloadSize);
    void makeDblBlobInItem(std::shared_ptr<data::krvblob::ItemAuthDbl>& member, uint64_t payloadSize);

    std::shared_ptr<DeviceFIPHeaderBase> header_;
    data::Buffer buffer_;
    std::shared_ptr<data::krvblob::ItemAuthSgl> bl30_;
    std::shared_ptr<data::krvblob::ItemAuthDbl> bl40_;
    std::shared_ptr<data::krvblob::ItemAuthDbl> bl31_;
    std::shared_ptr<data::krvblob::ItemAuthDbl> bl32_;
    std::shared_ptr<data::krvblob::ItemAuthSgl> bl33_;
    std::shared_ptr<data::krvblob::ItemAuthDbl> bl40In_;
    std::shared_ptr<data::krvblob::ItemAuthDbl> bl31In_;
    std::shared_ptr<data::krvblob::ItemAuthDbl> bl32In_;
};

}  // namespace image
