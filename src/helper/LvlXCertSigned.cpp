/*
 * Binds a signed level certificate's item to its data-block view and signs it through
 * DblkSignSingle. The block length is checked against the scheme's certificate size before the
 * base layout runs.
 */
#include "helper/LvlXCertSigned.h"

#include <cstring>
#include <stdexcept>

#include "data/Invariant.h"
#include "helper/Failure.h"

namespace helper {

LvlXCertSigned::LvlXCertSigned(const data::AuthScheme& scheme)
    : LvlXCertBase(scheme), DblkSignSingle(scheme, false, false), size_(data::ItemKRVLvlXCert(scheme).size())
{
}

LvlXCertSigned::~LvlXCertSigned() = default;

void LvlXCertSigned::setItem(const std::shared_ptr<data::ItemKRVLvlXCert>& item)
{
    VORN_INVARIANT(item != nullptr && item->attached());
    item_ = item;
    attach(item->address(), item->size());
}

data::ItemKRVLvlXCertCmn& LvlXCertSigned::items() const
{
    if (!item_) throw std::runtime_error("ERROR: nullptr");
    return *item_->fields().cmn;
}

void LvlXCertSigned::sign(const SigningKeys& keys, const SignatureControl& control)
{
    VORN_INVARIANT(start_ != nullptr);
    if (!holdsNextLevelKey()) {
        auto& sig = *trailerItem_->fields().sig;
        std::memset(sig.data(), 0, sig.size());
        return;
    }
    unsigned char* nonce = items().fields().random_nonce->ref();
    unsigned char saved[kRandomNonceSize];
    std::memcpy(saved, nonce, sizeof saved);
    // The nonce is zeroed while signing, so the signature does not depend on its value. It is
    // restored afterwards from the saved copy.
    std::memset(nonce, 0, sizeof saved);
    DblkSignSingle::sign(keys, control);
    std::memcpy(nonce, saved, sizeof saved);
}

void LvlXCertSigned::layout()
{
    // This is checked before the base layout, so a wrongly sized range is never laid out.
    if (length_ != size_) Failure::fatal("incorrect Blob Size");
    DblkSignSingle::layout();
}

}  // namespace helper
