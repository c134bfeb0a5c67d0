#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/krvblob/ItemAuthSglData.h"

namespace data::krvblob {

struct AuthSglFields {
    std::shared_ptr<ItemAuthSglData> data;
    std::shared_ptr<Pointer<unsigned char>> padding;
};

// A singly signed blob as the device FIP holds it: the data block, then zero padding
// (one byte as built; the maker sets its length).
class ItemAuthSgl : public AuthSchemeItem<AuthSglFields> {
public:
    explicit ItemAuthSgl(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::krvblob
