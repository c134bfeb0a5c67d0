#pragma once

#include <cstddef>
#include <cstdint>

struct __krv_pubrsa_key;

namespace helper {

// An RSA signer: RSASSA-PSS over SHA-256, from a key file (RSAKey) or an external command (RSAPipe).
// The signature buffer handed to the sign operations holds at least kSignatureCapacity bytes.
//
// A signer that loaded a key also holds the public numbers that certificates carry: N and RR
// (little-endian, zero-extended), NP and E; the export helpers write them out.
class RSABase {
public:
    static constexpr size_t kSignatureCapacity = 1024;
    static constexpr size_t kNumberField = 1024;

    virtual ~RSABase() = default;

    // 0 on success, -1 for a null path; every other outcome ends the run.
    virtual int load(const char* path, bool isPublic) = 0;
    virtual int signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len) = 0;
    virtual int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32]) = 0;

    // Key length in bytes: 256 or 512 once a key is loaded, 0 before.
    uint64_t keyLength() const { return keyLen_; }

    // Zero-fill dst over capacity, then copy the key-length bytes of N (or RR), least significant first.
    void exportN(unsigned char* dst, size_t capacity) const;
    void exportRR(unsigned char* dst, size_t capacity) const;
    void exportNP(unsigned char dst[16]) const;
    void exportE(uint32_t* dst) const;
    // The 1072-byte public-key block of the loaded key.
    void exportPublicKey(__krv_pubrsa_key* dst) const;

protected:
    uint64_t keyLen_ = 0;
    unsigned char n_[kNumberField] = {};
    unsigned char rr_[kNumberField] = {};
    unsigned char np_[16] = {};
    unsigned char e_[4] = {};
};

}  // namespace helper
