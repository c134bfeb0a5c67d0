#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/krvblob/ItemAuthDblData.h"

namespace data::krvblob {

struct AuthDblFields {
    std::shared_ptr<ItemAuthDblData> data;
    std::shared_ptr<Pointer<unsigned char>> padding;
};

// A doubly signed blob as the device FIP holds it: the data block, then zero padding
// (one byte as built; the maker sets its length).
class ItemAuthDbl : public KRVSchemeItem<AuthDblFields> {
public:
    explicit ItemAuthDbl(const KRVScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::krvblob
