#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace data {

// A growable byte array: resize leaves every byte zero; read and write are bounds-checked
// (a bad offset or length is a broken invariant and aborts).
class Buffer : private std::vector<unsigned char> {
public:
    Buffer() = default;
    explicit Buffer(size_t n) { resize(n); }
    virtual ~Buffer();

    Buffer(const Buffer&) = default;
    Buffer& operator=(const Buffer&) = default;
    Buffer(Buffer&&) = default;
    Buffer& operator=(Buffer&&) = default;

    virtual void resize(size_t n);
    virtual void clear();
    virtual void write(const void* src, uint64_t length, uint64_t offset);
    virtual void read(void* dst, int64_t capacity, int64_t offset) const;
    virtual size_t size() const { return std::vector<unsigned char>::size(); }
    virtual unsigned char* data() { return std::vector<unsigned char>::data(); }
    virtual const unsigned char* data() const { return std::vector<unsigned char>::data(); }

    // Zeroes the bytes (including spare capacity) in a way the compiler keeps; for key material.
    void wipe();
};

// A Buffer that wipes its bytes when it is destroyed or resized: for key files and secrets.
class SecretBuffer : public Buffer {
public:
    SecretBuffer() = default;
    explicit SecretBuffer(size_t n) : Buffer(n) {}
    ~SecretBuffer() override { wipe(); }
    SecretBuffer(const SecretBuffer&) = delete;
    SecretBuffer& operator=(const SecretBuffer&) = delete;
    void resize(size_t n) override
    {
        wipe();
        Buffer::resize(n);
    }
};

}  // namespace data
