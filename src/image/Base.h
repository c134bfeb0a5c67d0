#pragma once

#include <cstdint>

namespace image {

// An image describes a byte range owned by its caller: the caller asks size(), supplies exactly
// that many zeroed bytes through setDataBuffer, and then reaches the fields through the addresses
// the image hands out. The image never owns or frees those bytes.
class Base {
public:
    virtual ~Base() = default;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // Records the caller's bytes; a count other than size() ends the run through the fatal
    // routine. Derived images run this first, then attach their items and sub-images.
    virtual void setDataBuffer(unsigned char* p, uint64_t n);
    // Bytes the image occupies under the scheme it was built with.
    virtual uint64_t size() const = 0;
    // The attached address; null before the first attach.
    virtual unsigned char* data() const { return data_; }

    int32_t familyIndex() const { return family_; }
    // The recorded byte count; 0xFFFFFFFF until attached.
    uint32_t attachedSize() const { return size_; }

protected:
    Base() = default;
    explicit Base(int32_t family) : family_(family) {}

private:
    int32_t family_ = -1;
    unsigned char* data_ = nullptr;
    uint32_t size_ = 0xFFFFFFFF;
};

}  // namespace image
