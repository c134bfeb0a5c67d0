#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVSigData.h"
#include "data/Pointer.h"

namespace data {

struct KRVDblkAuthSglFields {
    std::shared_ptr<Pointer<unsigned char[16]>> payload_end;
    std::shared_ptr<Pointer<unsigned char[16]>> duid;
    std::shared_ptr<ItemKRVSigData> sig;
};

// Data-block trailer with one signature set: end marker, DUID, signature data.
class ItemKRVDblkAuthSgl : public AuthSchemeItem<KRVDblkAuthSglFields> {
public:
    explicit ItemKRVDblkAuthSgl(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
