#pragma once

#include <cstddef>
#include <cstdint>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>

namespace helper {

// A CTR-DRBG seeded from the platform entropy source. The label personalises the generator and
// names what the bytes are for; make one on the stack for each use.
class RNG {
public:
    explicit RNG(const char* label);
    ~RNG();
    RNG(const RNG&) = delete;
    RNG& operator=(const RNG&) = delete;

    int generate(void* out, uint64_t n);

private:
    mbedtls_entropy_context entropy_;
    mbedtls_ctr_drbg_context drbg_;
};

}  // namespace helper
