#pragma once

// SHAKE128 and SHAKE256 over a small Keccak-f[1600] of the module's own.

#include <cstddef>
#include <cstdint>

namespace mldsa_draft {

class Shake {
public:
    static constexpr size_t kRate128 = 168;
    static constexpr size_t kRate256 = 136;

    explicit Shake(size_t rate);  // kRate128 or kRate256
    ~Shake();
    Shake(const Shake&) = delete;
    Shake& operator=(const Shake&) = delete;

    void absorb(const uint8_t* in, size_t len);  // before the first squeeze only
    void squeeze(uint8_t* out, size_t len);      // pads on the first call; may be called repeatedly

private:
    void finish();

    uint64_t state_[25];
    size_t rate_;
    size_t pos_ = 0;
    bool squeezing_ = false;
};

// One-shot SHAKE256 / SHAKE128 over the concatenation of up to three inputs.
void shake256(uint8_t* out, size_t outLen, const uint8_t* a, size_t aLen, const uint8_t* b = nullptr,
              size_t bLen = 0, const uint8_t* c = nullptr, size_t cLen = 0);
void shake128(uint8_t* out, size_t outLen, const uint8_t* in, size_t inLen);

}  // namespace mldsa_draft
