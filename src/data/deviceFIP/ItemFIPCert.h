#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVLvlXCert.h"

namespace data::deviceFIP {

struct FIPCertFields {
    std::shared_ptr<ItemKRVLvlXCert> chipset_lvl3cert;
    std::shared_ptr<ItemKRVLvlXCert> device_lvl3cert;
};

// The level-3 certificate pair of one device FIP image: chipset certificate, device certificate.
class ItemFIPCert : public KRVSchemeItem<FIPCertFields> {
public:
    explicit ItemFIPCert(const KRVScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::deviceFIP
