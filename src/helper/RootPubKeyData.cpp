/*
 * Manages one root public-key slot. allocate() builds the item for the scheme, gives the block
 * storage of the item's size and attaches the item to that storage. It must run before the load
 * calls, reset() or keyHash(): item() throws without an item, and the invariants check the
 * storage. Each load keeps the key object and exports its public block only when the scheme has
 * that half. It then stamps the slot index and the DUID, and keyHash() digests every byte of the
 * slot.
 */
#include "helper/RootPubKeyData.h"

#include <cstring>
#include <stdexcept>

#include "data/Invariant.h"
#include "data/Records.h"
#include "helper/Failure.h"
#include "helper/Hash.h"
#include "helper/MLDSAKey.h"
#include "helper/RSAKey.h"

namespace helper {

RootPubKeyData::RootPubKeyData(const data::AuthScheme& scheme, int index)
    : DblkBase(false, false), scheme_(scheme), index_(index)
{
    // The index is later written as the single byte of the idx field.
    if (index < 0 || index > 3) Failure::fatal("invalid root key index: %d", index);
}

RootPubKeyData::~RootPubKeyData() = default;

data::ItemKRVRootPubKeyData& RootPubKeyData::item() const
{
    if (!item_) throw std::runtime_error("ERROR: nullptr");
    return *item_;
}

void RootPubKeyData::allocate()
{
    item_ = std::make_shared<data::ItemKRVRootPubKeyData>(scheme_);
    // The block's length comes from the item, so the item has to be built before the storage is
    // made.
    DblkBase::allocate(item_->size());
    item_->attach(start_, length_);
    item_->fields().root_pubkey->fillKeys();
}

void RootPubKeyData::reset()
{
    VORN_INVARIANT(item_ != nullptr && start_ == item_->address());
    std::memset(start_, 0, length_);
    item_->fields().root_pubkey->fillKeys();
}

int RootPubKeyData::loadPubRSA(const char* path)
{
    auto key = std::make_unique<RSAKey>();
    // A failed load returns before rsa_ is replaced, so the previous key, flag and slot bytes stay
    // as they were.
    const int rc = key->load(path, true);
    if (rc != 0) return rc;
    rsa_ = std::move(key);
    auto& f = item().fields();
    if (scheme_.hasClassic()) rsa_->exportPublicKey(&f.root_pubkey->fields().rsa->ref());
    // The key is kept and flagged loaded even when the scheme has no classic half; only the export
    // into the slot is skipped.
    rsaLoaded_ = true;
    f.idx->ref() = static_cast<unsigned char>(index_);
    writeDUID();
    return 0;
}

int RootPubKeyData::loadPubPQC(const char* path)
{
    auto key = std::make_shared<MLDSAKey>();
    const int rc = key->load(path, true);
    if (rc != 0) return rc;
    pqc_ = std::move(key);
    auto& f = item().fields();
    if (scheme_.hasPQC()) pqc_->exportPublicKey(&f.root_pubkey->fields().pqc->ref());
    pqcLoaded_ = true;
    f.idx->ref() = static_cast<unsigned char>(index_);
    writeDUID();
    return 0;
}

void RootPubKeyData::keyHash(unsigned char dst[32]) const
{
    VORN_INVARIANT(start_ != nullptr);
    Hash::sha256(dst, start_, length_);
}

void RootPubKeyData::writeDUID() { std::memcpy(item().fields().duid->ref(), duidHash_, 16); }

}  // namespace helper
