#pragma once

#include <cstddef>
#include <cstdint>

#include "data/Buffer.h"
#include "mldsa/oqs_sig.h"

namespace helper::oqs {

// Owns a signature object of the project's ML-DSA module, made from an algorithm name such as
// "Dilithium3"; get() is null for a name the module does not know.
class SIG {
public:
    explicit SIG(const char* name);
    ~SIG();
    SIG(const SIG&) = delete;
    SIG& operator=(const SIG&) = delete;

    const mldsa_draft::OQS_SIG* get() const { return sig_; }

    // Signs msg with sk, which must be exactly length_secret_key bytes; *sigLen receives the
    // signature length. False on any failure.
    bool sign(unsigned char* sig, size_t* sigLen, const unsigned char* msg, size_t len, const data::Buffer& sk) const;

private:
    mldsa_draft::OQS_SIG* sig_;
};

}  // namespace helper::oqs
