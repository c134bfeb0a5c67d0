#pragma once

#include <memory>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthDbl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVRealBL2EReeFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<ItemKRVDblkAuthDbl> auth_dbl;
    std::shared_ptr<Pointer<unsigned char[32]>> chksum;
};

// The signed part of the BL2E blob: nonce, payload (empty as built), doubly signed trailer and
// the checksum (SHA-256 of every byte before it).
class ItemKRVRealBL2ERee : public KRVSchemeItem<KRVRealBL2EReeFields> {
public:
    explicit ItemKRVRealBL2ERee(const KRVScheme& scheme);

private:
    bool buildFields();
};

}  // namespace data
