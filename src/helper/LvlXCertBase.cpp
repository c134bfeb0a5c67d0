/*
 * Fills and protects the common part of a level certificate. init writes the header, the EPK pair
 * and the trailer, and the setters fill in the nonce and the EPK pair. Loaded next-level keys are
 * exported into their scheme's blocks, and protectPubKeys encrypts the nonce and the key blocks in
 * place under a key derived by KeyLadder. Subclasses supply the item, the size and the trailer.
 */
#include "helper/LvlXCertBase.h"

#include <cstring>

#include "data/Invariant.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"
#include "helper/KeyLadder.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"
#include "helper/RSAKey.h"

namespace helper {

LvlXCertBase::LvlXCertBase(const data::AuthScheme& scheme) : scheme_(scheme) {}

LvlXCertBase::~LvlXCertBase() = default;

void LvlXCertBase::init(const char* label, bool fresh)
{
    __krv_cmn_hdr& hdr = items().fields().cmn_hdr->ref();
    CmnHdr::write(&hdr, label);
    hdr.zero.set(0);
    // The header records the whole certificate's size under the scheme, which the 32-bit field
    // must be able to hold.
    const uint64_t total = size();
    VORN_INVARIANT(total <= UINT32_MAX);
    hdr.size.set(static_cast<uint32_t>(total));
    if (fresh) RNG(texts::RNG_LVLX_CERT).generate(epk(), kEPKSize);
    // Dispatches to the concrete class, which finishes the trailer of its block part.
    finishCertTrailer(fresh);
}

void LvlXCertBase::setRandomNonce(const unsigned char* nonce)
{
    if (nonce == nullptr) return;
    std::memcpy(items().fields().random_nonce->ref(), nonce, kRandomNonceSize);
}

unsigned char* LvlXCertBase::epk() const
{
    auto& leaf = *items().fields().epk;
    leaf.ref();  // throws on a detached field
    return leaf.data();
}

void LvlXCertBase::setEPK(const unsigned char* epkPair)
{
    unsigned char* dst = epk();
    std::memset(dst, 0, kEPKSize);
    if (epkPair != nullptr) {
        std::memcpy(dst, epkPair, kEPKSize);
    } else {
        RNG(texts::RNG_LVLX_CERT).generate(dst, kEPKSize);
    }
}

int LvlXCertBase::loadPubRSA(const char* path)
{
    // The old key is dropped before loading, so a failed load leaves no key rather than the
    // previous one.
    pubRSA_.reset();
    auto key = std::make_unique<RSAKey>();
    const int rc = key->load(path, true);
    if (rc == 0) pubRSA_ = std::move(key);
    return rc;
}

int LvlXCertBase::loadPubPQC(const char* path)
{
    pubPQC_.reset();
    auto key = std::make_shared<MLDSAKey>();
    const int rc = key->load(path, true);
    if (rc == 0) pubPQC_ = std::move(key);
    return rc;
}

void LvlXCertBase::exportPubRSA()
{
    if (!scheme_.hasClassic()) return;
    __krv_pubrsa_key& block = items().fields().cert_pubkey->fields().rsa->ref();
    std::memset(&block, 0, sizeof block);
    if (pubRSA_) pubRSA_->exportPublicKey(&block);
}

void LvlXCertBase::exportPubPQC()
{
    if (!scheme_.hasPQC()) return;
    __krv_pubpqc_key& block = items().fields().cert_pubkey->fields().pqc->ref();
    std::memset(&block, 0, sizeof block);
    if (pubPQC_) pubPQC_->exportPublicKey(&block);
}

bool LvlXCertBase::holdsNextLevelKey() const
{
    return scheme_.hasClassic() ? pubRSA_ != nullptr : pubPQC_ != nullptr;
}

void LvlXCertBase::protectPubKeys(const ProtKey& root, const unsigned char* epkPair, const unsigned char* duidHash)
{
    if (epkPair == nullptr) Failure::fatal("EPK: null pointer");
    VORN_INVARIANT(duidHash != nullptr);
    if (!protKey_) protKey_ = std::make_unique<ProtKey>(256);
    // The ladder's three inputs are the DUID hash, then the first and the second 32 bytes of the
    // EPK pair. root must be 256 bits or the run ends. protKey_ is created once and reused on
    // later calls.
    KeyLadder::derive(*protKey_, root, duidHash, epkPair, epkPair + 32);

    auto& f = items().fields();
    unsigned char* nonce = f.random_nonce->ref();
    const uint64_t n = kRandomNonceSize + f.cert_pubkey->size();
    // The nonce and the key blocks are adjacent in the common part.
    VORN_INVARIANT(f.cert_pubkey->address() == nonce + kRandomNonceSize);
    // The nonce and the key blocks are encrypted as one CBC range in place. Its length must be a
    // multiple of 16, or ProtKey ends the run.
    protKey_->encrypt(nonce, nonce, n);
}

}  // namespace helper
