#pragma once

#include <cstdint>
#include <memory>

#include "data/ItemKRVLvlXCertNoSig.h"
#include "helper/DblkSignNone.h"
#include "helper/LvlXCertBase.h"

namespace helper {

// An unsigned level certificate (the device level-2 certificate inside the external start-up
// parameters): the common part followed by the 48-byte unsigned trailer. As a data block it has
// no nonce and no checksum: the common part is its payload.
class LvlXCertNoSig : public LvlXCertBase, public DblkSignNone {
public:
    explicit LvlXCertNoSig(const data::AuthScheme& scheme);
    ~LvlXCertNoSig() override;

    // Installs the certificate item (already attached to the image bytes) and attaches the block
    // part over the same bytes.
    void setItem(const std::shared_ptr<data::ItemKRVLvlXCertNoSig>& item);
    const std::shared_ptr<data::ItemKRVLvlXCertNoSig>& item() const { return item_; }

    uint64_t size() const override { return size_; }
    data::ItemKRVLvlXCertCmn& items() const override;
    // DUID and end marker; with withControl also the default control of the trailer.
    void finishTrailer(bool withControl) override;
    // A range of any other length than size() ends the run ("incorrect Blob Size").
    void layout() override;

protected:
    void finishCertTrailer(bool withControl) override { finishTrailer(withControl); }

private:
    uint64_t size_;
    std::shared_ptr<data::ItemKRVLvlXCertNoSig> item_;
};

}  // namespace helper
