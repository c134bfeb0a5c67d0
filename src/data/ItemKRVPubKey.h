#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVPubKeyFields {
    std::shared_ptr<Pointer<__krv_pubrsa_key>> rsa;
    std::shared_ptr<Pointer<__krv_pubpqc_key>> pqc;
};

// The public-key blocks of one key pair: RSA block and/or ML-DSA block, as the scheme asks.
class ItemKRVPubKey : public AuthSchemeItem<KRVPubKeyFields> {
public:
    explicit ItemKRVPubKey(const AuthScheme& scheme);

    // Marks the bodies of the scheme's blocks as erased: every byte after each block's 16-byte
    // header becomes 0xFF. The item must be attached.
    void fillKeys();

private:
    void buildFields();
};

}  // namespace data
