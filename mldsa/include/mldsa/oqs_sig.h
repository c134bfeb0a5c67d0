#pragma once

// A signature object in the style of liboqs's OQS_SIG, for the draft's ML-DSA under the names
// "Dilithium2", "Dilithium3" and "Dilithium5". Everything lives in namespace mldsa_draft, so it
// cannot clash with a real liboqs linked into the same program.

#include <cstddef>
#include <cstdint>

namespace mldsa_draft {

enum OQS_STATUS { OQS_ERROR = -1, OQS_SUCCESS = 0 };

struct OQS_SIG {
    const char* method_name;
    int level;
    size_t length_public_key;
    size_t length_secret_key;
    size_t length_signature;
};

// nullptr for an unknown name.
OQS_SIG* OQS_SIG_new(const char* method_name);
void OQS_SIG_free(OQS_SIG* sig);

// A fresh key pair from an OS-random seed.
OQS_STATUS OQS_SIG_keypair(const OQS_SIG* sig, uint8_t* public_key, uint8_t* secret_key);
// Signs with OS randomness; *signature_len receives length_signature.
OQS_STATUS OQS_SIG_sign(const OQS_SIG* sig, uint8_t* signature, size_t* signature_len, const uint8_t* message,
                        size_t message_len, const uint8_t* secret_key);
OQS_STATUS OQS_SIG_verify(const OQS_SIG* sig, const uint8_t* message, size_t message_len, const uint8_t* signature,
                          size_t signature_len, const uint8_t* public_key);

}  // namespace mldsa_draft
