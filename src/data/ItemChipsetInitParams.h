#pragma once

#include <cstdint>
#include <memory>

#include "data/AuthScheme.h"
#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct ChipsetInitParamsFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload_d;
    std::shared_ptr<ItemKRVDblkAuthSgl> auth_sgl;
};

// Chipset initialisation parameters: a data block of nonce, n payload bytes ("payload.d") and a
// singly signed trailer under one scheme (the chipset half of the run).
class ItemChipsetInitParams : public AuthSchemeItem<ChipsetInitParamsFields> {
public:
    ItemChipsetInitParams(const AuthScheme& scheme, uint64_t n);

    uint64_t payloadLength() const { return n_; }

private:
    bool buildFields();

    uint64_t n_;
};

}  // namespace data
