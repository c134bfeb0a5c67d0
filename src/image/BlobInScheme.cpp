/*
 * Decides whether a ready-made doubly signed block laid out under the blob-input scheme pair fits
 * the run's pair, and how many of its bytes to copy. Both functions build a throwaway
 * helper::DblkSignDouble block under a scheme and size it for the payload length. blobInMismatch
 * reads that block's field addresses as offsets from its start and compares the named areas of the
 * two pairs. takenOverLength uses the run's block size without its checksum.
 */
#include "image/BlobInScheme.h"

#include <string_view>
#include <vector>

#include "data/ItemKRVSigData.h"
#include "helper/DblkSignDouble.h"

namespace image {

namespace {

struct Area {
    const char* name;  // also the kind of record it holds
    uint64_t offset;
    uint64_t size;
};

// Only the BL2 core lays out no checksum; every other kind has one.
bool hasChecksum(ReadyMadeBlock kind) { return kind != ReadyMadeBlock::BL2Core; }

void addSet(std::vector<Area>& out, const unsigned char* start, data::ItemKRVSigData& sig, const char* control,
            const char* rsa, const char* pqc)
{
    auto& f = sig.fields();
    const auto add = [&](const char* name, const unsigned char* at, uint64_t size) {
        // A field with no storage under the scheme adds no area. An area that only the input holds
        // is never reported, because the comparison walks the run's areas.
        if (at != nullptr) out.push_back({name, static_cast<uint64_t>(at - start), size});
    };
    add(control, f.ctrl_data->data(), sizeof(__krv_sigctl));
    add(rsa, f.sigrsa->data(), f.sigrsa->data() != nullptr ? f.sigrsa->size() : 0);
    add(pqc, f.sigpqc->data(), f.sigpqc->data() != nullptr ? f.sigpqc->size() : 0);
}

// The areas of the block as the data-block classes lay it out under the pair, checksum excluded.
std::vector<Area> areasOf(ReadyMadeBlock kind, uint64_t payloadLength, const data::KRVScheme& scheme)
{
    helper::DblkSignDouble block(scheme, hasChecksum(kind), true);
    // Storage is allocated so that the field addresses exist and can be subtracted from start().
    block.allocate(block.sizeFor(payloadLength));
    const unsigned char* s = block.start();
    std::vector<Area> out = {
        {"the nonce", 0, helper::DblkBase::kNonceSize},
        {"the payload", static_cast<uint64_t>(block.payload() - s), block.payloadLength()},
        {"the end marker", static_cast<uint64_t>(block.endMarker() - s), helper::DblkSignNone::kEndMarkerSize},
        {"the DUID", static_cast<uint64_t>(block.duidField() - s), helper::DblkSignNone::kDUIDSize},
    };
    addSet(out, s, *block.trailerItem()->fields().sig, "the chipset set's signature control",
           "the chipset set's RSA area", "the chipset set's ML-DSA area");
    addSet(out, s, *block.doubleTrailerItem()->fields().sig_2nd, "the device set's signature control",
           "the device set's RSA area (SHA-256 partial state)", "the device set's ML-DSA area (SHA3-512 partial state)");
    return out;
}

}  // namespace

std::optional<std::string> blobInMismatch(ReadyMadeBlock kind, uint64_t payloadLength, const data::KRVScheme& run,
                                          const data::KRVScheme& blobIn)
{
    const std::vector<Area> in = areasOf(kind, payloadLength, blobIn);
    for (const Area& a : areasOf(kind, payloadLength, run)) {
        bool alike = false;
        // An area counts as alike only when one input area matches its name, offset and size
        // together; the name also stands for the record kind.
        for (const Area& b : in) alike = alike || (std::string_view(b.name) == a.name && b.offset == a.offset && b.size == a.size);
        if (!alike) return std::string(a.name);
    }
    return std::nullopt;
}

uint64_t takenOverLength(ReadyMadeBlock kind, uint64_t payloadLength, const data::KRVScheme& run)
{
    helper::DblkSignDouble block(run, hasChecksum(kind), true);
    // For BL2Core nothing is subtracted; for the other kinds the last kChecksumSize bytes are left
    // for the run to write.
    return block.sizeFor(payloadLength) - (hasChecksum(kind) ? helper::DblkBase::kChecksumSize : 0);
}

}  // namespace image
