#pragma once

#include <cstddef>
#include <memory>

#include "data/Records.h"

namespace helper {

class PQCBase;
class RSABase;

// Verification of the signatures the tool writes, against public keys in the form that
// certificates carry them (the 1072-byte RSA block, the 2624-byte ML-DSA block).

// Whether the block holds a key at all (header, size, word count or level), as opposed to an
// erased or encrypted block.
bool holdsKey(const __krv_pubrsa_key& key);
bool holdsKey(const __krv_pubpqc_key& key);
// Whether the block opens with its kind's magic and type id. Erased blocks and blocks an earlier run
// encrypted do not; a block that does is in the clear, and holds a key unless it was damaged.
bool hasKeyHeader(const __krv_pubrsa_key& key);
bool hasKeyHeader(const __krv_pubpqc_key& key);

// True if sig is an RSASSA-PSS signature (SHA-256, MGF1-SHA-256, salt of 32 bytes) of the digest
// under key; false for any other signature, a signature of another length than the key's, or a
// key block that holds no usable key (wrong header, size, word count or exponent).
bool verifyRSAPSS(const __krv_pubrsa_key& key, const unsigned char digest[32], const unsigned char* sig, size_t sigLen);

// True if sig is an ML-DSA (draft) signature of msg under key at the key block's level.
bool verifyMLDSA(const __krv_pubpqc_key& key, const unsigned char* msg, size_t len, const unsigned char* sig,
                 size_t sigLen);

// The public-key block of a loaded key: the public part of a private key file, or a public key
// file. Null for a signer that holds no key (a signing command).
std::shared_ptr<const __krv_pubrsa_key> publicKeyOf(const RSABase& key);
std::shared_ptr<const __krv_pubpqc_key> publicKeyOf(PQCBase& key);

}  // namespace helper
