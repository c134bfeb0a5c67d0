#include "launcher/Base.h"

#include "helper/Failure.h"

namespace launcher {

std::shared_ptr<Base::__submask_info> Base::submaskInfo;

void Base::selectSubmaskInfo(int32_t family)
{
    auto info = std::make_shared<__submask_info>();
    if (family == kFamilyFenn) {
        info->submask[0] = 0x0000F000;
        info->submask[1] = info->submask[2] = info->submask[3] = 0x00000FFF;
    } else {
        info->submask[0] = 0xF0000000;
        info->submask[1] = info->submask[2] = info->submask[3] = 0x0FFFFFFF;
    }
    submaskInfo = std::move(info);
}

int Base::parseOptions(int argc, const char** argv)
{
    return parser->parse(argc, argv);
}

void Base::setupAuthSchemes()
{
    scheme = std::make_shared<data::KRVScheme>();

    std::string chipsetText = parser->chipsetAuthenAlgorithm();
    std::string deviceText = parser->deviceAuthenAlgorithm();
    std::string blobinText = parser->blobinDeviceAuthenAlgorithm();
    if (blobinText.empty()) {
        blobinText = deviceText;
    }

    data::AuthScheme chipset;
    data::AuthScheme device;
    data::AuthScheme blobin;
    try {
        chipset = data::parseAuthScheme(chipsetText);
    } catch (const data::authscheme_error& e) {
        helper::Failure::fatal("unknown chipset-authen-algorithm '%s'\n", e.what());
    }
    try {
        device = data::parseAuthScheme(deviceText);
    } catch (const data::authscheme_error& e) {
        helper::Failure::fatal("unknown device-authen-algorithm '%s'\n", e.what());
    }
    try {
        blobin = data::parseAuthScheme(blobinText);
    } catch (const data::authscheme_error& e) {
        helper::Failure::fatal("unknown device-authen-algorithm '%s'\n", e.what());
    }

    auto run = std::make_shared<data::KRVScheme>();
    run->chipset = chipset;
    run->device = device;
    auto in = std::make_shared<data::KRVScheme>();
    in->chipset = chipset;
    in->device = blobin;
    scheme = std::move(run);
    schemeBlobIn = std::move(in);
}

void Base::applySubmask(int k, uint32_t& value, uint32_t& mask) const
{
    if (!submaskInfo) {
        helper::Failure::fatal("NULL pointer of sub-mask info%s\n", "");
    }
    uint32_t m = submaskInfo->submask[k];
    value &= m;
    mask = family == kFamilyFenn ? (m | 0xFFFF0000u) : m;
}

void Base::notAvailable() const
{
    helper::Failure::fatal("command %s is not available in this build", name.c_str());
}

}  // namespace launcher
