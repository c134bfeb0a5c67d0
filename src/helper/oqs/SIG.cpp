/*
 * Owns an ML-DSA signature object made by name and freed on destruction. sign() refuses a missing
 * object, or a secret key whose length differs from the object's, before calling the module.
 */
#include "helper/oqs/SIG.h"

namespace helper::oqs {

SIG::SIG(const char* name) : sig_(mldsa_draft::OQS_SIG_new(name)) {}

SIG::~SIG() { mldsa_draft::OQS_SIG_free(sig_); }

bool SIG::sign(unsigned char* sig, size_t* sigLen, const unsigned char* msg, size_t len, const data::Buffer& sk) const
{
    if (!sig_ || sk.size() != sig_->length_secret_key) return false;
    return mldsa_draft::OQS_SIG_sign(sig_, sig, sigLen, msg, len, sk.data()) == mldsa_draft::OQS_SUCCESS;
}

}  // namespace helper::oqs
