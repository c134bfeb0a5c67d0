/*
 * Wraps an mbedTLS CTR-DRBG seeded from the entropy context it owns. The constructor seeds once
 * with the label as personalisation, generate draws output in request-sized chunks, and the
 * destructor frees both contexts in the reverse order of their setup. Any library error ends the
 * run through Failure::fatal.
 */
#include "helper/RNG.h"

#include <cstring>

#include "helper/Failure.h"

namespace helper {

RNG::RNG(const char* label)
{
    mbedtls_entropy_init(&entropy_);
    mbedtls_ctr_drbg_init(&drbg_);
    const auto* pers = reinterpret_cast<const unsigned char*>(label);
    // A null label seeds with no personalisation, length 0.
    size_t len = label ? std::strlen(label) : 0;
    int r = mbedtls_ctr_drbg_seed(&drbg_, mbedtls_entropy_func, &entropy_, pers, len);
    if (r < 0) {
        Failure::fatal("failed when seeding(-0x%x)", static_cast<unsigned>(-r));
    }
}

RNG::~RNG()
{
    mbedtls_ctr_drbg_free(&drbg_);
    mbedtls_entropy_free(&entropy_);
}

int RNG::generate(void* out, uint64_t n)
{
    auto* p = static_cast<unsigned char*>(out);
    // The DRBG hands out at most MBEDTLS_CTR_DRBG_MAX_REQUEST bytes per call.
    while (n > 0) {
        size_t chunk = n < MBEDTLS_CTR_DRBG_MAX_REQUEST ? static_cast<size_t>(n) : MBEDTLS_CTR_DRBG_MAX_REQUEST;
        int r = mbedtls_ctr_drbg_random(&drbg_, p, chunk);
        if (r < 0) {
            Failure::fatal("failed when generating random data (-0x%x)", static_cast<unsigned>(-r));
        }
        p += chunk;
        n -= chunk;
    }
    return 0;
}

}  // namespace helper
