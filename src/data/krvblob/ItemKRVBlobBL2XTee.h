#pragma once

#include <memory>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthDbl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVBlobBL2XTeeFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<ItemKRVDblkAuthDbl> auth_dbl;
    std::shared_ptr<Pointer<unsigned char[32]>> chksum;
};

// BL2X (TEE) blob: nonce, payload (empty as built), doubly signed trailer and checksum.
class ItemKRVBlobBL2XTeeBase : public KRVSchemeItem<KRVBlobBL2XTeeFields> {
public:
    explicit ItemKRVBlobBL2XTeeBase(const KRVScheme& scheme);

private:
    bool buildFields();
};

// The BL2X blob of one profile family F (a family with a BL2X payload length).
template <typename F>
class ItemKRVBlobBL2XTee : public ItemKRVBlobBL2XTeeBase {
public:
    using ItemKRVBlobBL2XTeeBase::ItemKRVBlobBL2XTeeBase;

    // Only while detached.
    void sizePayload() { fields_.payload->resize(F::bl2xPayloadSize); }

    static std::shared_ptr<ItemKRVBlobBL2XTee> make(const KRVScheme& scheme)
    {
        auto item = std::make_shared<ItemKRVBlobBL2XTee>(scheme);
        item->sizePayload();
        return item;
    }
};

}  // namespace data
