/*
 * Sets up the device FIP's blob items and assembles the file from them. The constructor makes each
 * item under the header's scheme pair, or under its device half for single items. It sizes the
 * payload and padding and gives each item zeroed storage. Every payload size is a class constant
 * except BL30's. serialize copies the header, then BL30, BL40, BL31, BL32 and BL33, into a fresh
 * buffer.
 */
#include "image/DeviceFIP.h"

#include <cstring>
#include <utility>

#include "data/Invariant.h"
#include "helper/Failure.h"

namespace image {

namespace {

// Sizes a freshly made blob item (payload, then padding to the 4096-byte boundary) and gives it
// zeroed storage of its own, attached.
template <typename Blob>
void sizeAndAllocate(Blob& blob, uint64_t payloadSize)
{
    auto& dataItem = *blob.fields().data;
    dataItem.fields().payload->resize(payloadSize);
    // Padding is worked out from the data item's whole size after the payload resize, not from the
    // payload alone.
    blob.fields().padding->resize(DeviceFIP::paddingFor(dataItem.size()));
    const bool ok = blob.allocate(true);
    VORN_INVARIANT(ok);
}

}  // namespace

DeviceFIP::DeviceFIP(std::shared_ptr<DeviceFIPHeaderBase> header, std::span<const uint64_t> payloadSizes)
    : header_(std::move(header))
{
    // The make calls below read the header's schemes, so header_ must be set and non-null before
    // them.
    VORN_INVARIANT(header_ != nullptr);
    VORN_INVARIANT(!payloadSizes.empty());
    // The cast is to signed 32 bits, so a length of 0x80000000 or more turns negative and the
    // check below stops it.
    const auto bl30Size = static_cast<int32_t>(payloadSizes[0]);

    makeDblBlobItem(bl40_, BL40_PAYLOAD_SIZE);
    makeDblBlobItem(bl31_, BL31_PAYLOAD_SIZE);
    makeDblBlobItem(bl32_, BL32_PAYLOAD_SIZE);
    makeDblBlobInItem(bl40In_, BL40_PAYLOAD_SIZE);
    makeDblBlobInItem(bl31In_, BL31_PAYLOAD_SIZE);
    makeDblBlobInItem(bl32In_, BL32_PAYLOAD_SIZE);
    // The driver checks the BL30 length; a value that is not a positive 32-bit number is ours.
    VORN_INVARIANT(bl30Size > 0);
    makeSglBlobItem(bl30_, static_cast<uint64_t>(bl30Size));
    makeSglBlobItem(bl33_, BL33_PAYLOAD_SIZE);
}

uint64_t DeviceFIP::paddingFor(uint64_t dataSize)
{
    // For example, 0x18340 bytes leaves a rest of 0x340 and needs 0xCC0 bytes of padding; an exact
    // multiple of 4096 needs none.
    const uint64_t rest = dataSize % BLOB_ALIGNMENT;
    return rest == 0 ? 0 : BLOB_ALIGNMENT - rest;
}

void DeviceFIP::makeSglBlobItem(std::shared_ptr<data::krvblob::ItemAuthSgl>& member, uint64_t payloadSize)
{
    VORN_INVARIANT(payloadSize != 0);
    member = std::make_shared<data::krvblob::ItemAuthSgl>(header_->scheme().device);
    sizeAndAllocate(*member, payloadSize);
}

void DeviceFIP::makeDblBlobItem(std::shared_ptr<data::krvblob::ItemAuthDbl>& member, uint64_t payloadSize)
{
    member = std::make_shared<data::krvblob::ItemAuthDbl>(header_->scheme());
    sizeAndAllocate(*member, payloadSize);
}

void DeviceFIP::makeDblBlobInItem(std::shared_ptr<data::krvblob::ItemAuthDbl>& member, uint64_t payloadSize)
{
    member = std::make_shared<data::krvblob::ItemAuthDbl>(header_->schemeBlobIn());
    sizeAndAllocate(*member, payloadSize);
}

uint64_t DeviceFIP::size() const
{
    return header_->size() + bl30_->size() + bl40_->size() + bl31_->size() + bl32_->size() + bl33_->size();
}

unsigned char* DeviceFIP::serialize()
{
    const uint64_t n = size();
    data::Buffer bytes(n);
    uint64_t offset = 0;
    auto append = [&](const unsigned char* src, uint64_t length) {
        // The test is written as length > n - offset so that it cannot overflow, since offset
        // never exceeds n.
        if (length > n - offset) helper::Failure::fatal("Device FIP: incorrect size");
        if (length != 0) std::memcpy(bytes.data() + offset, src, length);
        offset += length;
    };
    append(header_->data(), header_->size());
    const data::ItemBase* const blobs[] = {bl30_.get(), bl40_.get(), bl31_.get(), bl32_.get(), bl33_.get()};
    for (const data::ItemBase* blob : blobs) {
        VORN_INVARIANT(blob->attached());
        append(blob->address(), blob->size());
    }
    // This catches a total that falls short of size(), which the check inside append cannot see.
    if (offset != size()) helper::Failure::fatal("Device FIP: incorrect size");
    // The move replaces the previous buffer, so a pointer returned by an earlier call must not be
    // used after this call.
    buffer_ = std::move(bytes);
    return buffer_.data();
}

}  // namespace image
