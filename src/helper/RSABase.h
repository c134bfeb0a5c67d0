#pragma once

#include <cstddef>
#include <cstdint>

namespace helper {

// An RSA signer: RSASSA-PSS over SHA-256, from a key file (RSAKey) or an external command (RSAPipe).
// The signature buffer handed to the sign operations holds at least kSignatureCapacity bytes.
class RSABase {
public:
    static constexpr size_t kSignatureCapacity = 1024;

    virtual ~RSABase() = default;

    // 0 on success, -1 for a null path; every other outcome ends the run.
    virtual int load(const char* path, bool isPublic) = 0;
    virtual int signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len) = 0;
    virtual int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32]) = 0;
};

}  // namespace helper
