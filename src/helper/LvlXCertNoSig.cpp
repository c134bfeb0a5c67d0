/*
 * Binds an unsigned level certificate's item to its data-block view over the same bytes. It checks
 * the block length against the scheme's certificate size and writes the default signature control
 * into the trailer's last bytes.
 */
#include "helper/LvlXCertNoSig.h"

#include <cstring>
#include <stdexcept>

#include "data/Invariant.h"
#include "data/Records.h"
#include "helper/Failure.h"
#include "helper/SignatureControl.h"

namespace helper {

LvlXCertNoSig::LvlXCertNoSig(const data::AuthScheme& scheme)
    : LvlXCertBase(scheme), DblkSignNone(false, false), size_(data::ItemKRVLvlXCertNoSig(scheme).size())
{
}

LvlXCertNoSig::~LvlXCertNoSig() = default;

void LvlXCertNoSig::setItem(const std::shared_ptr<data::ItemKRVLvlXCertNoSig>& item)
{
    VORN_INVARIANT(item != nullptr && item->attached());
    item_ = item;
    attach(item->address(), item->size());
}

data::ItemKRVLvlXCertCmn& LvlXCertNoSig::items() const
{
    if (!item_) throw std::runtime_error("ERROR: nullptr");
    return *item_->fields().cmn;
}

void LvlXCertNoSig::finishTrailer(bool withControl)
{
    DblkSignNone::finishTrailer(withControl);
    if (!withControl) return;
    VORN_INVARIANT(trailer_ != nullptr);
    const __krv_sigctl def = SignatureControl{}.record();
    // The control record fills the final sizeof(__krv_sigctl) bytes of the unsigned trailer, after
    // the base has written the DUID and the end marker.
    std::memcpy(trailer_ + kNoSigTrailerSize - sizeof def, &def, sizeof def);
}

void LvlXCertNoSig::layout()
{
    if (length_ != size_) Failure::fatal("incorrect Blob Size");
    DblkSignNone::layout();
}

}  // namespace helper
