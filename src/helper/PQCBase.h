#pragma once

#include <cstddef>
#include <cstdint>

#include "data/Buffer.h"

namespace helper {

// A post-quantum signer (ML-DSA of the FIPS 204 draft).
class PQCBase {
public:
    virtual ~PQCBase() = default;

    // 0 on success, -1 for a null path; every other outcome ends the run.
    virtual int load(const char* path, bool isPublic) = 0;
    // Signs msg (the 64-byte SHA3-512 digest of the signed range); the buffer receives the signature.
    virtual bool sign(data::Buffer& sig, const unsigned char* msg, size_t len) = 0;
    // Writes the 2624-byte public-key block.
    virtual void exportPublicKey(void* dst) = 0;
};

}  // namespace helper
