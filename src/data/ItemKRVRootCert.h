#pragma once

#include <cstdint>
#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVRootPubKeyData.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVRootCertFields {
    std::shared_ptr<Pointer<__krv_rootcert_meta>> metadata;
    std::shared_ptr<ItemKRVRootPubKeyData> root_pubkey_data;
};

// Root certificate: 272-byte metadata followed by the root public-key data.
class ItemKRVRootCert : public AuthSchemeItem<KRVRootCertFields> {
public:
    explicit ItemKRVRootCert(const AuthScheme& scheme);

    // Attaches like any composite, then records the scheme id in metadata bytes 212-215.
    // The scheme must have an id: callers refuse schemes without one before building a root
    // certificate.
    bool attach(void* p, uint64_t n) override;

private:
    void buildFields();
};

}  // namespace data
