#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data::krvblob {

struct AuthSglDataFields {
    std::shared_ptr<Pointer<__krv_uint128>> random_nonce;
    std::shared_ptr<Pointer<unsigned char>> payload;
    std::shared_ptr<ItemKRVDblkAuthSgl> auth_sgl;
    std::shared_ptr<Pointer<unsigned char[32]>> chksum;
};

// Singly signed blob data block: nonce, payload (empty until the maker sizes it), one-set
// trailer under the blob's scheme, SHA-256 checksum.
class ItemAuthSglData : public AuthSchemeItem<AuthSglDataFields> {
public:
    explicit ItemAuthSglData(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::krvblob
