#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVPubKey.h"
#include "data/Pointer.h"

namespace data {

struct KRVRootPubKeyDataFields {
    std::shared_ptr<Pointer<unsigned char>> idx;
    std::shared_ptr<Pointer<unsigned char[31]>> rsvd_0001;
    std::shared_ptr<Pointer<unsigned char[16]>> random_nonce;
    std::shared_ptr<ItemKRVPubKey> root_pubkey;
    std::shared_ptr<Pointer<unsigned char[16]>> duid;
};

// Root public-key data: key index, reserved bytes, nonce, the key blocks of that root key, DUID.
class ItemKRVRootPubKeyData : public AuthSchemeItem<KRVRootPubKeyDataFields> {
public:
    explicit ItemKRVRootPubKeyData(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
