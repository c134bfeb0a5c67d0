#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthNoSig.h"
#include "data/ItemKRVLvlXCertCmn.h"

namespace data {

struct KRVLvlXCertNoSigFields {
    std::shared_ptr<ItemKRVLvlXCertCmn> cmn;
    std::shared_ptr<ItemKRVDblkAuthNoSig> auth_nosig;
};

// Unsigned level certificate: common part and the unsigned trailer.
class ItemKRVLvlXCertNoSig : public AuthSchemeItem<KRVLvlXCertNoSigFields> {
public:
    explicit ItemKRVLvlXCertNoSig(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
