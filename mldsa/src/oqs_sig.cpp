/*
 * Adapts the level-numbered functions to a liboqs-like interface. OQS_SIG_new maps a name to a
 * level and copies that level's sizes into a heap descriptor, which OQS_SIG_free deletes. The
 * keypair, sign and verify calls pass the descriptor's level on, draw OS randomness where needed,
 * and turn a zero result into OQS_SUCCESS.
 */
#include "mldsa/oqs_sig.h"

#include <cstring>

#include "mldsa/mldsa.h"

namespace mldsa_draft {
namespace {

struct Name {
    const char* name;
    int level;
};
constexpr Name kNames[] = {{"Dilithium2", 2}, {"Dilithium3", 3}, {"Dilithium5", 5}};

}  // namespace

OQS_SIG* OQS_SIG_new(const char* method_name)
{
    if (!method_name) return nullptr;
    for (const auto& n : kNames) {
        if (std::strcmp(n.name, method_name) != 0) continue;
        const Params* p = params(n.level);
        // params cannot return null here, since levels 2, 3 and 5 all appear in kParams;
        // method_name points at the table's literal, not at the caller's string.
        return new OQS_SIG{n.name, n.level, p->publicKeyBytes, p->secretKeyBytes, p->signatureBytes};
    }
    return nullptr;
}

void OQS_SIG_free(OQS_SIG* sig) { delete sig; }

OQS_STATUS OQS_SIG_keypair(const OQS_SIG* sig, uint8_t* public_key, uint8_t* secret_key)
{
    if (!sig || !public_key || !secret_key) return OQS_ERROR;
    uint8_t xi[kSeedBytes];
    OQS_STATUS rc = OQS_ERROR;
    // The seed is wiped whether or not either step succeeds.
    if (randomBytes(xi, sizeof xi) == 0 && keygen(sig->level, xi, public_key, secret_key) == 0) rc = OQS_SUCCESS;
    wipe(xi, sizeof xi);
    return rc;
}

OQS_STATUS OQS_SIG_sign(const OQS_SIG* sig, uint8_t* signature, size_t* signature_len, const uint8_t* message,
                        size_t message_len, const uint8_t* secret_key)
{
    // A null message is accepted only with zero length; *signature_len is written only on success.
    if (!sig || !signature || !signature_len || !secret_key || (!message && message_len)) return OQS_ERROR;
    if (signRandomized(sig->level, signature, message, message_len, secret_key) != 0) return OQS_ERROR;
    *signature_len = sig->length_signature;
    return OQS_SUCCESS;
}

OQS_STATUS OQS_SIG_verify(const OQS_SIG* sig, const uint8_t* message, size_t message_len, const uint8_t* signature,
                          size_t signature_len, const uint8_t* public_key)
{
    if (!sig || (!message && message_len)) return OQS_ERROR;
    // verify itself rejects a null signature or public key and a wrong signature length.
    return verify(sig->level, signature, signature_len, message, message_len, public_key, sig->length_public_key) == 0
               ? OQS_SUCCESS
               : OQS_ERROR;
}

}  // namespace mldsa_draft
