#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/AuthScheme.h"

namespace image {

// Whether a ready-made block laid out under the blob-input scheme pair can be taken over by a
// run of another pair: every area the run keeps or resumes from (nonce, payload, end marker, DUID,
// both sets' controls and areas, the partial states in the device set) must lie at the same
// offset, with the same size, and hold the same kind of record under both pairs. Computed from
// the data-block layouts themselves.

// The doubly signed blocks a run takes over (the reference first boot blob's other parts are
// signed by the chipset half alone or not at all, so they fit under every device half).
enum class ReadyMadeBlock {
    DeviceFIPBlob,  // BL40, BL31, BL32: nonce and checksum
    BL2E,           // the data block from 0x2000: nonce and checksum
    BL2X,           // nonce and checksum
    BL2Core,        // the reference first boot blob's BL2 core: nonce, no checksum
};

// The first area of the run's block that the input does not hold alike (e.g. "the device set's
// RSA area (SHA-256 partial state)"); nothing when the input fits.
std::optional<std::string> blobInMismatch(ReadyMadeBlock kind, uint64_t payloadLength, const data::KRVScheme& run,
                                          const data::KRVScheme& blobIn);

// The leading bytes of a fitting input to copy: the run's block up to its checksum (which the run
// writes anew). Bytes beyond it, where a larger input layout holds more records, are not carried.
uint64_t takenOverLength(ReadyMadeBlock kind, uint64_t payloadLength, const data::KRVScheme& run);

}  // namespace image
