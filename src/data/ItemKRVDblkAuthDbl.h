#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/ItemKRVSigData.h"

namespace data {

struct KRVDblkAuthDblFields {
    std::shared_ptr<ItemKRVDblkAuthSgl> authdata;
    std::shared_ptr<ItemKRVSigData> sig_2nd;
};

// Data-block trailer with two signature sets: the chipset set inside "authdata" (after the end
// marker and DUID), then the device set "sig_2nd".
class ItemKRVDblkAuthDbl : public KRVSchemeItem<KRVDblkAuthDblFields> {
public:
    explicit ItemKRVDblkAuthDbl(const KRVScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
