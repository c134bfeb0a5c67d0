#pragma once

#include <memory>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthDbl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVBlobBL2CoreFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<ItemKRVDblkAuthDbl> auth_dbl;
};

// BL2 core blob: nonce, payload (empty until the family sizes it) and the doubly signed trailer
// (chipset set, then device set).
class ItemKRVBlobBL2CoreBase : public KRVSchemeItem<KRVBlobBL2CoreFields> {
public:
    explicit ItemKRVBlobBL2CoreBase(const KRVScheme& scheme);

private:
    bool buildFields();
};

// The BL2 core blob of one profile family F; sizePayload gives the payload the family's length.
template <typename F>
class ItemKRVBlobBL2Core : public ItemKRVBlobBL2CoreBase {
public:
    using ItemKRVBlobBL2CoreBase::ItemKRVBlobBL2CoreBase;

    // Only while detached.
    void sizePayload() { fields_.payload->resize(F::bl2CorePayloadSize); }

    // Builds the item and sizes its payload.
    static std::shared_ptr<ItemKRVBlobBL2Core> make(const KRVScheme& scheme)
    {
        auto item = std::make_shared<ItemKRVBlobBL2Core>(scheme);
        item->sizePayload();
        return item;
    }
};

}  // namespace data
