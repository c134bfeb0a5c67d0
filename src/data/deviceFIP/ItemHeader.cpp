#include "data/deviceFIP/ItemHeader.h"

#include <string>

#include "data/Invariant.h"

namespace data::deviceFIP {

namespace {

const char* const kCertNames[] = {"bl30", "bl40", "bl31", "bl32", "bl33", "blxx", "krnl"};

// Header bytes when both signature areas are present, without padding: nonce 16, payload 224,
// trailer head 48, RSA area 512, ML-DSA area 4640, checksum 32.
constexpr uint64_t kMiniPaddingBase = LayoutMini::headerSize - (16 + 224 + 48 + 512 + 4640 + 32);
static_assert(kMiniPaddingBase == 2720);

}  // namespace

template <>
void ItemHeader<LayoutMini>::applyLayout()
{
    ItemHeaderPayload& payload = *fields_.payload;
    for (const char* name : kCertNames) payload.field(std::string(name) + "_cert_entry").present = false;
    for (const char* name : kCertNames) {
        ItemField& cert = payload.field(std::string(name) + "_cert");
        cert.present = false;
        const bool ok = cert.item->allocate(true);
        VORN_INVARIANT(ok);
    }

    // The padding takes the place of whichever signature area the device scheme leaves out.
    const auto& sig = fields_.auth_sgl->fields().sig->fields();
    const AuthScheme& device = scheme_.device;
    uint64_t padding = 0;
    if (device.hasPQC()) {
        padding = device.hasClassic() ? kMiniPaddingBase : kMiniPaddingBase + sig.sigrsa->size();
    } else {
        VORN_INVARIANT(device.hasClassic());
        padding = kMiniPaddingBase + sig.sigpqc->size();
    }
    fields_.padding->resize(padding);
}

template class ItemHeader<LayoutMini>;

}  // namespace data::deviceFIP
