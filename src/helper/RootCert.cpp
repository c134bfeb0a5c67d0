/*
 * Builds a root certificate over image bytes from five RootPubKeyData blocks: four root key slots
 * and a template slot. The template carries the shared DUID and the key blocks that a fresh build
 * copies in. build writes the metadata, finalize checks every slot against the scheme and stores
 * their hashes, selectRootKey copies one slot into the certificate, and protectPubKeys encrypts
 * the result in place. meta and pubKeyData throw while no item is set, so setItem must come first.
 */
#include "helper/RootCert.h"

#include <cstring>

#include "data/Invariant.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Failure.h"
#include "helper/Hash.h"
#include "helper/KeyLadder.h"
#include "helper/ProtKey.h"
#include "helper/RNG.h"

namespace helper {

namespace {

using data::kEPKSize;
using data::kNonceSize;

}  // namespace

RootCert::RootCert(const data::AuthScheme& scheme, const std::string& who) : DblkBase(false, false), scheme_(scheme)
{
    const std::string base = std::string(texts::DUID_CERT_PREFIX) + who + texts::DUID_ROOT_CERT;
    setDUID((base + texts::DUID_ROOT_CERT_METADATA).c_str());
    const std::string slotLabel = base + texts::DUID_ROOT_CERT_PUBKEY;
    // Indices 0 to 3 become slots with their own index. Index 4, kTemplateSlot, is the template
    // and is built with index 0. Every slot gets the same public-key DUID label.
    for (int i = 0; i <= kTemplateSlot; ++i) {
        auto slot = std::make_unique<RootPubKeyData>(scheme_, i == kTemplateSlot ? 0 : i);
        slot->allocate();
        slot->reset();
        slot->setDUID(slotLabel.c_str());
        slot->writeDUID();
        slots_[static_cast<size_t>(i)] = std::move(slot);
    }
}

RootCert::~RootCert() = default;

void RootCert::setItem(const std::shared_ptr<data::ItemKRVRootCert>& item)
{
    VORN_INVARIANT(item != nullptr && item->attached());
    item_ = item;
    attach(item->address(), item->size());
}

__krv_rootcert_meta& RootCert::meta() const
{
    if (!item_) throw std::runtime_error("ERROR: nullptr");
    return item_->fields().metadata->ref();
}

data::ItemKRVRootPubKeyData& RootCert::pubKeyData() const
{
    if (!item_) throw std::runtime_error("ERROR: nullptr");
    return *item_->fields().root_pubkey_data;
}

RootPubKeyData& RootCert::checkedSlot(int index) const
{
    // Index 4 is rejected here, so the template is never reachable through checkedSlot.
    if (index < 0 || index >= kRootKeys) Failure::fatal("invalid Root Key Index");
    return *slots_[static_cast<size_t>(index)];
}

const RootPubKeyData& RootCert::slot(int index) const { return checkedSlot(index); }

void RootCert::build(bool fresh)
{
    __krv_rootcert_meta& m = meta();
    CmnHdr::write(&m.hdr, texts::LABEL_ROOT_CERT);
    m.hdr.zero.set(0);
    // The header size covers the whole item, metadata plus public-key data, and must fit in 32
    // bits.
    const uint64_t total = item_->size();
    VORN_INVARIANT(total <= UINT32_MAX);
    m.hdr.size.set(static_cast<uint32_t>(total));
    std::memcpy(m.duid, duidHash_, sizeof m.duid);
    // Reserved: zero, whatever a template or reference blob held there.
    std::memset(m.rsvd_00d0, 0, sizeof m.rsvd_00d0);
    std::memset(m.rsvd_00d8, 0, sizeof m.rsvd_00d8);

    const auto& tmpl = slots_[kTemplateSlot]->item().fields();
    auto& own = pubKeyData().fields();
    // The DUID is taken from the template on every build, fresh or not.
    std::memcpy(own.duid->ref(), tmpl.duid->ref(), sizeof(unsigned char[16]));
    if (fresh) {
        // Without fresh, the EPK and key blocks keep whatever the image held.
        RNG(texts::RNG_ROOTCERT).generate(m.epk, kEPKSize);
        VORN_INVARIANT(own.root_pubkey->size() == tmpl.root_pubkey->size());
        std::memcpy(own.root_pubkey->data(), tmpl.root_pubkey->data(), own.root_pubkey->size());
    }
}

void RootCert::setEPK(const unsigned char* epkPair)
{
    if (epkPair == nullptr) return;
    std::memcpy(meta().epk, epkPair, kEPKSize);
}

unsigned char* RootCert::epk() const { return reinterpret_cast<unsigned char*>(meta().epk); }

void RootCert::setRandomNonce(const unsigned char* nonce)
{
    if (nonce == nullptr) return;
    std::memcpy(pubKeyData().fields().random_nonce->ref(), nonce, kNonceSize);
}

int RootCert::loadRootPubRSA(int index, const char* path) { return checkedSlot(index).loadPubRSA(path); }

int RootCert::loadRootPubPQC(int index, const char* path) { return checkedSlot(index).loadPubPQC(path); }

void RootCert::finalize()
{
    for (int i = 0; i < kRootKeys; ++i) {
        const RootPubKeyData& s = *slots_[static_cast<size_t>(i)];
        // No hash is written unless all four slots pass.
        if ((scheme_.hasClassic() && !s.rsaLoaded()) || (scheme_.hasPQC() && !s.pqcLoaded())) {
            throw ErrorRootCert("ROOT public key " + std::to_string(i) + " is missing");
        }
    }
    __krv_rootcert_meta& m = meta();
    // Slot i's hash goes to key_hash[i].
    for (int i = 0; i < kRootKeys; ++i) slots_[static_cast<size_t>(i)]->keyHash(m.key_hash[i].b);
    finalized_ = true;
}

void RootCert::selectRootKey(int index)
{
    const auto& from = checkedSlot(index).item().fields();
    auto& to = pubKeyData().fields();
    to.idx->ref() = from.idx->ref();
    // The copy uses the certificate's size, so both blocks must match.
    VORN_INVARIANT(to.root_pubkey->size() == from.root_pubkey->size());
    std::memcpy(to.root_pubkey->data(), from.root_pubkey->data(), to.root_pubkey->size());
}

void RootCert::protectPubKeys(const ProtKey& root)
{
    // The key object is made once and re-derived on each call.
    if (!protKey_) protKey_ = std::make_unique<ProtKey>(256);
    const unsigned char* e = epk();
    // The EPK halves are its first and second 32 bytes, so build or setEPK must have filled it.
    KeyLadder::derive(*protKey_, root, slots_[kTemplateSlot]->duidHash(), e, e + 32);

    auto& f = pubKeyData().fields();
    unsigned char* nonce = f.random_nonce->ref();
    // The nonce and the key blocks are adjacent in the root public-key data.
    VORN_INVARIANT(f.root_pubkey->address() == nonce + kNonceSize);
    // A single in-place pass covers the nonce and key blocks; ProtKey needs their combined length
    // to be a multiple of 16. A second call would encrypt these bytes again.
    protKey_->encrypt(nonce, nonce, kNonceSize + f.root_pubkey->size());
}

void RootCert::metaHash(std::unique_ptr<unsigned char[]>& out, size_t size) const
{
    if (!finalized_) {
        out.reset();
        return;
    }
    if (size != kHashSize) Failure::fatal("incorrect buffer size for Hash of Root Cert");
    if (!out) out = std::make_unique<unsigned char[]>(kHashSize);
    // Only the metadata is hashed; the nonce and key blocks do not affect it.
    Hash::sha256(out.get(), &meta(), sizeof(__krv_rootcert_meta));
}

}  // namespace helper
