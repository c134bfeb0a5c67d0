#pragma once

// ML-DSA as the FIPS 204 initial public draft of 2023-08-24 defines it, at levels 2, 3 and 5
// (ML-DSA-44, -65, -87). Keys and signatures are byte strings of the draft's sizes.

#include <cstddef>
#include <cstdint>

namespace mldsa_draft {

inline constexpr size_t kSeedBytes = 32;  // ξ and rnd

struct Params {
    int level;                // 2, 3 or 5
    unsigned k, l;            // rows and columns of A
    unsigned eta;             // range of s1, s2
    unsigned tau;             // non-zero coefficients of c
    int32_t beta;             // tau * eta
    int32_t gamma1;           // range of y
    int32_t gamma2;           // low-order rounding range
    unsigned omega;           // maximum number of hint bits
    size_t ctildeBytes;       // length of c̃
    size_t publicKeyBytes;
    size_t secretKeyBytes;
    size_t signatureBytes;
};

// The parameters of a level, or nullptr for any other level.
const Params* params(int level);

// Key generation from the 32-byte seed ξ. pk and sk receive publicKeyBytes and secretKeyBytes.
// Returns 0, or -1 for an unknown level.
int keygen(int level, const uint8_t xi[kSeedBytes], uint8_t* pk, uint8_t* sk);

// Signature over msg with the 32-byte randomness rnd (all zero gives the deterministic variant);
// sig receives signatureBytes. Returns 0, or -1 for an unknown level or when no signature is found
// within 1000 attempts (a bound no real key comes near).
int sign(int level, uint8_t* sig, const uint8_t* msg, size_t msgLen, const uint8_t* sk,
         const uint8_t rnd[kSeedBytes]);

// As sign, with rnd drawn from the operating system's entropy source. Returns -1 if that fails.
int signRandomized(int level, uint8_t* sig, const uint8_t* msg, size_t msgLen, const uint8_t* sk);

// 0 if sig (sigLen bytes) is a valid signature of msg under pk (pkLen bytes), -1 otherwise.
int verify(int level, const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen,
           const uint8_t* pk, size_t pkLen);

// 0 if the secret key sk belongs to the public key pk: the same ρ, tr = H(pk), s1 and s2 within
// [−η, η], and t1 and t0 recomputed from them equal to those in pk and sk. -1 otherwise.
int checkKeyPair(int level, const uint8_t* pk, const uint8_t* sk);

// Fills buf with bytes from the operating system's entropy source; 0 on success.
int randomBytes(uint8_t* buf, size_t len);

// Zeroes memory in a way the compiler keeps.
void wipe(void* p, size_t len);

}  // namespace mldsa_draft
