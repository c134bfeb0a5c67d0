#pragma once

#include <cstdint>

#include "data/Records.h"

namespace helper {

// What a signature set signs besides the bytes: segment id, version and version mask. The
// default control (segment 0, version 0, full mask) is what a template or an unsigned set holds.
struct SignatureControl {
    uint32_t segid = 0;
    uint32_t version = 0;
    uint32_t versionMask = 0xFFFFFFFFu;

    // The 16-byte record as it lies in a signature set: segid, 0xFFFFFFFF, version, mask.
    __krv_sigctl record() const
    {
        __krv_sigctl ctl;
        ctl.segid.set(segid);
        ctl.ones.set(0xFFFFFFFFu);
        ctl.version.set(version);
        ctl.version_mask.set(versionMask);
        return ctl;
    }
};

}  // namespace helper
