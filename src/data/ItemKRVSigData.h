#pragma once

#include <memory>

#include "data/BufferedItem.h"
#include "data/Pointer.h"
#include "data/Records.h"

namespace data {

struct KRVSigDataFields {
    std::shared_ptr<Pointer<__krv_sigctl>> ctrl_data;
    std::shared_ptr<Pointer<unsigned char[512]>> sigrsa;
    std::shared_ptr<Pointer<unsigned char[4640]>> sigpqc;
};

// One signature set: control, RSA area (when the scheme has a classic algorithm) and ML-DSA area
// (when it has a post-quantum one). An absent area keeps its handle and size but is never attached.
class ItemKRVSigData : public AuthSchemeItem<KRVSigDataFields> {
public:
    explicit ItemKRVSigData(const AuthScheme& scheme);

private:
    void buildFields();
};

}  // namespace data
