#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthDbl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data::krvblob {

struct AuthDblDataFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<ItemKRVDblkAuthDbl> auth_dbl;
    std::shared_ptr<Pointer<unsigned char[32]>> chksum;
};

// Doubly signed blob data block: nonce, payload (empty until the maker sizes it), two-set
// trailer (chipset set, then device set), SHA-256 checksum.
class ItemAuthDblData : public KRVSchemeItem<AuthDblDataFields> {
public:
    explicit ItemAuthDblData(const KRVScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::krvblob
