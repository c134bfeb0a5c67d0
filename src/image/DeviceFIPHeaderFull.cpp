/*
 * Builds the full device FIP header from a template. The template is made once at static
 * initialisation with the full flag and six certificate UUIDs: BL30 through BL33, plus krnl.
 */
#include "image/DeviceFIPHeaderFull.h"

namespace image {

namespace {

using namespace deviceFIPToc;

const __device_fip_header_full device_fip_header_full_template = DeviceFIPHeaderFull::makeTemplate(
    FLAGS_FULL, {&UUID_BL30_CERT, &UUID_BL40_CERT, &UUID_BL31_CERT, &UUID_BL32_CERT, &UUID_BL33_CERT, &UUID_KRNL_CERT});

}  // namespace

DeviceFIPHeaderFull::DeviceFIPHeaderFull(const data::KRVScheme& scheme, const data::KRVScheme& schemeBlobIn)
    : DeviceFIPHeaderRecord(scheme, schemeBlobIn, device_fip_header_full_template, "full")
{
}

}  // namespace image
