/*
 * Builds the compact device FIP header from a template. The template is made once at static
 * initialisation with the compact flag and the blxx and krnl certificate UUIDs.
 */
#include "image/DeviceFIPHeaderCompact.h"

namespace image {

namespace {

using namespace deviceFIPToc;

const __device_fip_header_compact device_fip_header_compact_template =
    DeviceFIPHeaderCompact::makeTemplate(FLAGS_COMPACT, {&UUID_BLXX_CERT, &UUID_KRNL_CERT});

}  // namespace

DeviceFIPHeaderCompact::DeviceFIPHeaderCompact(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn)
    : DeviceFIPHeaderRecord(scheme, schemeBlobIn, device_fip_header_compact_template, "compact")
{
}

}  // namespace image
