#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "data/Records.h"
#include "helper/PQCBase.h"
#include "helper/RSABase.h"

namespace helper {

// Signers that verify every signature they hand out. Each wraps another signer (a key file or a
// signing command), signs through it and checks the signature against the public key that the
// chain expects for that signer; a signature that does not verify ends the run with
//   "ERROR: the signature made by <option> does not verify against <key name>".
// Without an expected key the signature is passed on as the wrapped signer made it.

class CheckedRSASigner : public RSABase {
public:
    // option: the option that named the signer ("--cmd-signpipe-device-lvl1"); keyName: the key
    // checked against ("the public key in the device level-1 certificate").
    CheckedRSASigner(std::shared_ptr<RSABase> signer, std::string option, std::shared_ptr<const __krv_pubrsa_key> expected,
                     std::string keyName);

    // The wrapped signer holds the key: never called (a broken invariant ends the process).
    int load(const char* path, bool isPublic) override;
    // One SHA-256 of the data, then signHash: the digest signed is the digest verified.
    int signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len) override;
    int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32]) override;

private:
    std::shared_ptr<RSABase> signer_;
    std::string option_;
    std::shared_ptr<const __krv_pubrsa_key> expected_;
    std::string keyName_;
};

class CheckedPQCSigner : public PQCBase {
public:
    CheckedPQCSigner(std::shared_ptr<PQCBase> signer, std::string option, std::shared_ptr<const __krv_pubpqc_key> expected,
                     std::string keyName);

    // As for the RSA wrapper: never called.
    int load(const char* path, bool isPublic) override;
    // Signs msg (the 64-byte digest) through the wrapped signer, then verifies the same msg.
    bool sign(data::Buffer& sig, const unsigned char* msg, size_t len) override;
    // The wrapped signer's own public-key block.
    void exportPublicKey(void* dst) override;

private:
    std::shared_ptr<PQCBase> signer_;
    std::string option_;
    std::shared_ptr<const __krv_pubpqc_key> expected_;
    std::string keyName_;
};

// A key file's signer checked against its own public part, named "the public key of <option>".
std::shared_ptr<RSABase> checkedAgainstOwnKey(std::shared_ptr<RSABase> key, const std::string& option);
std::shared_ptr<PQCBase> checkedAgainstOwnKey(std::shared_ptr<PQCBase> key, const std::string& option);

}  // namespace helper
