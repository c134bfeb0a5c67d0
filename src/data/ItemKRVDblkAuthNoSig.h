#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVDblkAuthNoSigFields {
    std::shared_ptr<Pointer<unsigned char[16]>> payload_end;
    std::shared_ptr<Pointer<unsigned char[16]>> duid;
    std::shared_ptr<Pointer<__krv_sigctl>> sig_ctrl_data;  // field "sig.ctrl_data"
};

// Unsigned data-block trailer: end marker, DUID, signature control; 48 bytes under every scheme.
class ItemKRVDblkAuthNoSig : public BufferedItem<KRVDblkAuthNoSigFields> {
public:
    ItemKRVDblkAuthNoSig();

private:
    void buildFields();
};

}  // namespace data
