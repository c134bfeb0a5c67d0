#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/Pointer.h"
#include "data/deviceFIP/ItemHeaderPayload.h"

namespace data::deviceFIP {

struct HeaderFields {
    std::shared_ptr<Pointer<unsigned char[16]>> nonce;
    std::shared_ptr<ItemHeaderPayload> payload;
    std::shared_ptr<Pointer<unsigned char>> padding;
    std::shared_ptr<ItemKRVDblkAuthSgl> auth_sgl;
    std::shared_ptr<Pointer<unsigned char[32]>> chksum;
};

// The device FIP header as one signed data block: nonce, payload (table of contents and
// certificates), padding, the device chain's one-set trailer and the checksum. Only a layout
// (ItemHeader<Layout>) makes one.
class ItemHeaderBase : public KRVSchemeItem<HeaderFields> {
protected:
    explicit ItemHeaderBase(const KRVScheme& scheme);

private:
    void buildFields();
};

}  // namespace data::deviceFIP
