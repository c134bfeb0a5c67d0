#pragma once

#include <cstdint>

#include <mbedtls/sha256.h>
#include <mbedtls/sha3.h>

// Reading and replacing the running state of mbedTLS hash contexts. mbedTLS keeps these fields
// private; MbedtlsState.cpp is the only place of the tool that touches them.
namespace helper::hash::state {

struct Sha256State {
    uint32_t total[2];         // bytes hashed so far: low and high 32 bits
    uint32_t words[8];         // chaining words H0..H7
    unsigned char block[64];   // pending block
};

struct Sha3State {
    uint64_t words[25];        // Keccak state
    uint32_t index;            // bytes absorbed into the current rate block
    uint16_t olen;             // output length in bytes
    uint16_t blockSize;        // rate in bytes
};

void get(const mbedtls_sha256_context& ctx, Sha256State& out);
// Replaces count, chaining words and block, and marks the context as SHA-256 (not SHA-224).
void set(mbedtls_sha256_context& ctx, const Sha256State& in);

void get(const mbedtls_sha3_context& ctx, Sha3State& out);
// Replaces the Keccak state and the index only; output length and rate stay as started.
void set(mbedtls_sha3_context& ctx, const Sha3State& in);

}  // namespace helper::hash::state
