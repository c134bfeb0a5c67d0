#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/ItemKRVLvlXCert.h"
#include "data/Records.h"
#include "helper/SigningKeys.h"

namespace helper {
class ProtKey;
}

namespace launcher {

// No version sub-mask applies to the control.
inline constexpr int kNoSubmask = -1;

// A signature set's control as a driver states it: each word the low 32 bits of its option, and
// which of the family's version sub-masks 0 to 3 applies to the version and mask words.
struct SetControl {
    long segid = 0;
    long version = 0;
    int submask = kNoSubmask;
};

// What a set that is not signed (switched off, or without signers) gets.
enum class Unsigned {
    Leave,          // the set stays as the template or the ready-made blob left it
    PrepareHashes,  // first set: areas zeroed; a double block keeps the partial records and embeds them
    EmbedPartials,  // second set: the first set's partial records copied into its areas
};

// A block taken in from a file: the option (without "--") and path that gave it, and how the
// error line names the block.
struct TakenIn {
    const char* option = nullptr;
    const char* path = nullptr;
    std::string block{};
};

// The plan of one signature set of a data block.
struct SetPlan {
    bool enabled = true;
    helper::SigningKeys signers{};
    SetControl control{};
    Unsigned withoutSigners = Unsigned::Leave;
    // Once this (first) set is signed, its SHA-256 partial record is copied here (null: nowhere).
    std::unique_ptr<sha256_partial_t>* keepSha256Partial = nullptr;
    // Second set: the file whose partial records it resumes from when the first set is left as it
    // was taken in (null: the run made them). Records that do not match the clear bytes they cover
    // end the run: a signature made from them would not verify over the block that is written.
    const TakenIn* recordsFrom = nullptr;

    bool signs() const { return enabled && (signers.rsa != nullptr || signers.pqc != nullptr); }
};

// The ProtKey rule of a data block: a key derived by the ladder from the root key, the block's
// DUID hash and the EPK pair (stored in `derived`); else the file's key; else the block stays clear.
struct ProtKeyRule {
    const helper::ProtKey* root = nullptr;
    const unsigned char* epk = nullptr;  // 64 bytes; needed with a root key
    const helper::ProtKey* fileKey = nullptr;
    std::unique_ptr<helper::ProtKey>* derived = nullptr;
};

// One level certificate as a driver issues it; only what differs between certificates.
struct LevelCertRow {
    std::shared_ptr<data::ItemKRVLvlXCert> item{};  // laid over the certificate's bytes
    std::string duidLabel{};
    const char* typeLabel = nullptr;
    helper::SigningKeys signers{};  // the level above
    SetControl control{};
    const unsigned char* nonce = nullptr;  // null: the nonce field stays as it is
    const unsigned char* epk = nullptr;    // null: a random EPK pair
    // Issued afresh (random then given EPK pair, default control, nonce) even without a next-level
    // public key. Otherwise such a certificate keeps the template's bytes and takes the nonce only
    // when nonceAlways is set.
    bool alwaysFresh = false;
    bool nonceAlways = false;
    // Writes the certificate data words, when the certificate carries some.
    std::function<void(__krv_lvlx_cert_cmn_data&)> dataWords{};
    // Encrypts the public-key areas after signing, under a key derived from protRoot (its absence
    // ends the run with noProtRoot), the certificate's DUID hash and protEPK.
    bool protect = false;
    const helper::ProtKey* protRoot = nullptr;
    const char* noProtRoot = nullptr;
    const unsigned char* protEPK = nullptr;
};

}  // namespace launcher
