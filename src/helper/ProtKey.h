#pragma once

#include <cstddef>
#include <cstdint>

namespace helper {

// An AES key of 128 or 256 bits, applied with AES-CBC and an all-zero IV, normally in place.
// The key bytes start zeroed (the maker writes them through key()) and are wiped on destruction.
class ProtKey {
public:
    explicit ProtKey(int bits);
    virtual ~ProtKey();
    ProtKey(const ProtKey&) = delete;
    ProtKey& operator=(const ProtKey&) = delete;

    uint32_t bits() const { return bits_; }
    size_t size() const { return bits_ / 8; }
    unsigned char* key();
    const unsigned char* key() const;

    // input and output may be the same address; len must be a multiple of 16.
    void crypt(const unsigned char* in, unsigned char* out, size_t len, int mode) const;
    void encrypt(const unsigned char* in, unsigned char* out, size_t len) const;
    void decrypt(const unsigned char* in, unsigned char* out, size_t len) const;

private:
    uint32_t bits_;
    unsigned char store_[32] = {};
};

}  // namespace helper
