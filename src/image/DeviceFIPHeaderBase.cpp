/*
 * Holds what every device FIP header layout shares. That is the ToC header writer, the two scheme
 * pairs copied at construction, the mini item accessor, and the fatal refusal for layouts that
 * have no certificate items.
 */
#include "image/DeviceFIPHeaderBase.h"

#include "helper/Failure.h"

namespace image {

void deviceFIPToc::writeTocHeader(fip_toc_header_s& hdr, uint64_t flags)
{
    hdr.name.set(NAME);
    hdr.serial_number.set(SERIAL_NUMBER);
    hdr.flags.set(flags);
}

DeviceFIPHeaderBase::DeviceFIPHeaderBase(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn)
    : scheme_(scheme), schemeBlobIn_(schemeBlobIn)
{
}

DeviceFIPHeaderBase::~DeviceFIPHeaderBase() = default;

const data::KRVScheme& DeviceFIPHeaderBase::scheme() const { return scheme_; }

const data::KRVScheme& DeviceFIPHeaderBase::schemeBlobIn() const { return schemeBlobIn_; }

// Returns item_ unchanged, so it stays empty unless a layout sets it.
std::shared_ptr<DeviceFIPHeaderBase::MiniItem> DeviceFIPHeaderBase::item() const { return item_; }

void DeviceFIPHeaderBase::refuseCertificates(const char* layout)
{
    helper::Failure::fatal("Device FIP Header layout '%s' holds no level-3 certificate items", layout);
}

}  // namespace image
