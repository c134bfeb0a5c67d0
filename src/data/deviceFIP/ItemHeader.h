#pragma once

#include <cstdint>

#include "data/deviceFIP/ItemHeaderBase.h"

namespace data::deviceFIP {

// Layout tag of the 8192-byte mini header: no certificate entries, no certificates in the header.
struct LayoutMini {
    static constexpr uint64_t headerSize = 8192;
};

// The device FIP header in one layout. Construction builds the fields and then runs the layout
// step, so the item is ready to be sized and attached.
template <typename Layout>
class ItemHeader : public ItemHeaderBase {
public:
    explicit ItemHeader(const KRVScheme& scheme) : ItemHeaderBase(scheme) { applyLayout(); }

private:
    void applyLayout();
};

// Mini layout step: the certificate entries and certificate pairs leave the header (each pair
// keeps zeroed storage of its own), and the padding makes the header 8192 bytes.
template <>
void ItemHeader<LayoutMini>::applyLayout();

extern template class ItemHeader<LayoutMini>;

}  // namespace data::deviceFIP
