#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/ItemKRVLvlXCertCmn.h"

namespace data {

struct KRVLvlXCertFields {
    std::shared_ptr<ItemKRVLvlXCertCmn> cmn;
    std::shared_ptr<ItemKRVDblkAuthSgl> auth_sgl;
};

// Signed level certificate: common part and a one-set trailer.
class ItemKRVLvlXCert : public AuthSchemeItem<KRVLvlXCertFields> {
public:
    explicit ItemKRVLvlXCert(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
