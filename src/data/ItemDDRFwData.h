#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct DDRFwDataFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<ItemKRVDblkAuthSgl> auth_sgl;
};

// DDR firmware and data: a data block of nonce, n payload bytes ("payload") and a singly signed
// trailer under one scheme (the chipset half of the run).
class ItemDDRFwData : public AuthSchemeItem<DDRFwDataFields> {
public:
    ItemDDRFwData(const AuthScheme& scheme, uint64_t n);

    uint64_t payloadLength() const { return n_; }

private:
    bool buildFields();

    uint64_t n_;
};

}  // namespace data
