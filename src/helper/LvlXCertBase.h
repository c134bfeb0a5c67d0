#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/ItemKRVLvlXCertCmn.h"
#include "data/Records.h"

namespace helper {

class PQCBase;
class ProtKey;
class RSABase;

// What every level certificate shares: the common part (header, nonce, the next level's public
// keys, EPK pair, certificate data), the next level's public keys and the protection of those
// keys. The concrete classes add the block part that carries the trailer.
//
// Driver order: construct, setItem, setDUID, init, setRandomNonce, setEPK, loadPubRSA /
// loadPubPQC, exportPubRSA / exportPubPQC, sign (signed kinds), then protectPubKeys when the
// run protects this certificate (after signing, so the signature covers the keys in clear).
class LvlXCertBase {
public:
    static constexpr uint64_t kRandomNonceSize = data::kNonceSize;
    static constexpr uint64_t kEPKSize = data::kEPKSize;

    explicit LvlXCertBase(const data::AuthScheme& scheme);
    virtual ~LvlXCertBase();
    LvlXCertBase(const LvlXCertBase&) = delete;
    LvlXCertBase& operator=(const LvlXCertBase&) = delete;

    // Writes the common header under the label; with fresh also a random EPK pair and the
    // default signature control. Always writes the trailer's DUID and end marker.
    virtual void init(const char* label, bool fresh);
    // Bytes of a certificate of this kind under the certificate's scheme.
    virtual uint64_t size() const = 0;
    // The common part of the installed certificate item (throws when none is installed).
    virtual data::ItemKRVLvlXCertCmn& items() const = 0;
    const data::AuthScheme* authScheme() const { return &scheme_; }

    // 16 bytes into "random_nonce"; null leaves the field as it is.
    void setRandomNonce(const unsigned char* nonce);
    // Zeroes "epk", then copies 64 bytes, or draws 64 random bytes when epk is null.
    void setEPK(const unsigned char* epk);
    unsigned char* epk() const;

    // Replace the next level's key by one loaded from a public key file; a non-zero result (a
    // null path) leaves no key held.
    int loadPubRSA(const char* path);
    int loadPubPQC(const char* path);
    bool hasPubRSA() const { return pubRSA_ != nullptr; }
    bool hasPubPQC() const { return pubPQC_ != nullptr; }
    // The loaded next-level keys (null: none loaded).
    const RSABase* pubRSA() const { return pubRSA_.get(); }
    PQCBase* pubPQC() const { return pubPQC_.get(); }
    // Zero the scheme's key block and write the held key's block there (nothing under a scheme
    // without that block).
    void exportPubRSA();
    void exportPubPQC();

    // Derives the certificate's own key from root (256 bits), the DUID hash and the two halves of
    // the EPK pair, and encrypts "random_nonce" and every public-key block in place (AES-256-CBC,
    // zero IV).
    void protectPubKeys(const ProtKey& root, const unsigned char* epkPair, const unsigned char* duidHash);

protected:
    // The block part's trailer: DUID and end marker, with withControl also the default control.
    virtual void finishCertTrailer(bool withControl) = 0;
    // Whether a next-level key is held that makes the certificate signable: the RSA key under a
    // scheme with a classic algorithm, otherwise the ML-DSA key.
    bool holdsNextLevelKey() const;

    data::AuthScheme scheme_;
    std::unique_ptr<RSABase> pubRSA_;
    std::shared_ptr<PQCBase> pubPQC_;
    std::unique_ptr<ProtKey> protKey_;
};

}  // namespace helper
