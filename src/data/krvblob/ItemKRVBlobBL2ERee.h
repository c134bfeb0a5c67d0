#pragma once

#include <memory>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/krvblob/ItemKRVRealBL2ERee.h"

namespace data {

struct KRVBlobBL2EReeFields {
    std::shared_ptr<Pointer<unsigned char[4096]>> reserved;
    std::shared_ptr<Pointer<unsigned char[4096]>> unchecked;
    std::shared_ptr<ItemKRVRealBL2ERee> real_bl2e;
};

// BL2E (REE) blob: two 4096-byte areas outside the signed block, then the signed block itself
// ("real_bl2e", from offset 0x2000).
class ItemKRVBlobBL2EReeBase : public KRVSchemeItem<KRVBlobBL2EReeFields> {
public:
    explicit ItemKRVBlobBL2EReeBase(const KRVScheme& scheme);

private:
    bool buildFields();
};

// The BL2E blob of one profile family F (a family with a BL2E payload length).
template <typename F>
class ItemKRVBlobBL2ERee : public ItemKRVBlobBL2EReeBase {
public:
    using ItemKRVBlobBL2EReeBase::ItemKRVBlobBL2EReeBase;

    // Sizes the payload of "real_bl2e"; only while detached.
    void sizePayload() { fields_.real_bl2e->fields().payload->resize(F::bl2ePayloadSize); }

    static std::shared_ptr<ItemKRVBlobBL2ERee> make(const KRVScheme& scheme)
    {
        auto item = std::make_shared<ItemKRVBlobBL2ERee>(scheme);
        item->sizePayload();
        return item;
    }
};

}  // namespace data
