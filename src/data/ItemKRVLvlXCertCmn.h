#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVPubKey.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVLvlXCertCmnFields {
    std::shared_ptr<Pointer<__krv_cmn_hdr>> cmn_hdr;
    std::shared_ptr<Pointer<unsigned char[16]>> random_nonce;
    std::shared_ptr<ItemKRVPubKey> cert_pubkey;
    std::shared_ptr<Pointer<__krv_uint256[2]>> epk;
    std::shared_ptr<Pointer<__krv_lvlx_cert_cmn_data>> data;
};

// Common part of a level certificate: header, nonce, next signer's key blocks, EPK pair, data.
class ItemKRVLvlXCertCmn : public AuthSchemeItem<KRVLvlXCertCmnFields> {
public:
    explicit ItemKRVLvlXCertCmn(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
