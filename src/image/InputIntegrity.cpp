/*
 * Checks files taken in against what their own format carries, and returns a fault text or
 * nothing. A checksum is the trailing 32-byte SHA-256 of the bytes before it. A DUID check
 * compares the DUID field with the first kDUIDSize bytes of the label's SHA-256. The field's
 * offset comes from a throwaway layout object (single or double signed, under the matching half or
 * pair) allocated for the block's length. Every check stops at its first fault, and the loops name
 * the slot or entry that failed.
 */
#include "image/InputIntegrity.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "data/Invariant.h"
#include "data/Texts.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/Hash.h"
#include "image/BlobBL2Core.h"
#include "image/ChipsetInitParams.h"
#include "image/DDRFwData.h"
#include "image/ExternalStartupParams.h"

namespace image {

namespace {

constexpr uint64_t kChecksumSize = helper::DblkBase::kChecksumSize;

bool checksumHolds(const unsigned char* bytes, uint64_t length)
{
    // A block shorter than the digest has no room for a checksum and fails without being read. A
    // block of exactly 32 bytes hashes zero bytes.
    if (length < kChecksumSize) return false;
    unsigned char digest[kChecksumSize];
    // Hashes all but the last kChecksumSize bytes and compares the result with those bytes. For
    // example, a 0x1000-byte block hashes 0xFE0 bytes and compares bytes 0xFE0 to 0xFFF.
    helper::Hash::sha256(digest, bytes, static_cast<size_t>(length - kChecksumSize));
    return std::memcmp(digest, bytes + length - kChecksumSize, kChecksumSize) == 0;
}

std::string doesNotMatch(const std::string& what) { return "the checksum of " + what + " does not match its bytes"; }

// Where `layout` puts the DUID field in a block of `length` bytes (laid over scratch bytes, so
// that the checked bytes stay untouched).
uint64_t duidOffset(helper::DblkSignNone& layout, uint64_t length)
{
    // The field's distance from the layout's start holds for any block of the same length and
    // layout, so the caller adds it to the bytes being checked.
    layout.allocate(length);
    return static_cast<uint64_t>(layout.duidField() - layout.start());
}

// The DUID field holds the first 16 bytes of the SHA-256 of the block's label.
IntegrityFault duidFault(const unsigned char* duid, const std::string& label, const std::string& what)
{
    unsigned char digest[kChecksumSize];
    helper::Hash::sha256(digest, reinterpret_cast<const unsigned char*>(label.data()), label.size());
    // Only the first kDUIDSize bytes of the digest are compared.
    if (std::memcmp(digest, duid, data::kDUIDSize) == 0) return std::nullopt;
    return "the DUID of " + what + " is not the one of its label '" + label + "'";
}

IntegrityFault doubleBlockFault(const unsigned char* block, uint64_t length, const data::KRVScheme& scheme,
                                const std::string& duidLabel, const std::string& what)
{
    // The checksum comes first, so a damaged block is reported as damaged rather than as a DUID
    // mismatch.
    if (!checksumHolds(block, length)) return doesNotMatch(what);
    // The block must be at least as long as this layout's size for an empty payload, or the DUID
    // offset would fall outside it.
    helper::DblkSignDouble layout(scheme, true, true);
    VORN_INVARIANT(length >= layout.sizeFor(0));
    return duidFault(block + duidOffset(layout, length), duidLabel, what);
}

// The names that the fault lines give a header's image entries (imageEntries order) and their blobs.
constexpr const char* kEntryNames[5] = {"bl30", "bl40", "bl31", "bl32", "bl33"};
constexpr const char* kBlobNames[5] = {"BL30", "BL40", "BL31", "BL32", "BL33"};

}  // namespace

IntegrityFault checkBlockChecksum(std::span<const unsigned char> block, const std::string& name)
{
    if (!checksumHolds(block.data(), block.size())) return doesNotMatch(name);
    return std::nullopt;
}

IntegrityFault checkDoubleBlock(std::span<const unsigned char> block, const data::KRVScheme& scheme,
                                const std::string& duidLabel, const std::string& name)
{
    return doubleBlockFault(block.data(), block.size(), scheme, duidLabel, name);
}

IntegrityFault checkDDRFwFIP(std::span<const unsigned char> fip, uint64_t slotSize, uint64_t blockSize,
                             std::span<const char* const> slotNames, const data::KRVScheme& scheme,
                             const std::string& duidPrefix)
{
    for (size_t i = 0; i < slotNames.size(); ++i) {
        // Slot i starts at i * slotSize. With slotSize 0x10000 and three slots, the blocks start
        // at 0, 0x10000 and 0x20000.
        const uint64_t at = i * slotSize;
        // Testing at first and then size minus at avoids computing at + blockSize, so nothing can
        // wrap. A block larger than its slot would reach into the next slot and is refused as
        // well.
        if (blockSize > slotSize || at > fip.size() || fip.size() - at < blockSize) {
            return "slot '" + std::string(slotNames[i]) + "' lies outside the file";
        }
        // The DUID label is duidPrefix followed by the slot's name, so each slot is checked
        // against its own DUID.
        if (auto fault = doubleBlockFault(fip.data() + at, blockSize, scheme, duidPrefix + slotNames[i],
                                          "the data block in slot '" + std::string(slotNames[i]) + "'")) {
            return fault;
        }
    }
    return std::nullopt;
}

IntegrityFault checkDeviceFIPBlob(const data::krvblob::ItemAuthDbl& blob, const std::string& duidLabel)
{
    // The data part is checked in place in the item's bytes. Its DUID pointer comes from the
    // part's own double-signed trailer fields, so no scratch layout is needed.
    const auto& part = *blob.fields().data;
    if (!checksumHolds(part.address(), part.size())) return doesNotMatch("the data block");
    return duidFault(part.fields().auth_dbl->fields().authdata->fields().duid->data(), duidLabel, "the data block");
}

IntegrityFault checkFirstBootBlobBlocks(const BB1st& image)
{
    const ExternalStartupParamsBase& esp = *image.esp;
    // The scratch layouts match the three blocks: the two singly signed blocks under the chipset
    // half and BL2 under the whole pair, all built with the flags false, true.
    helper::DblkSignSingle csInit(image.scheme.chipset, false, true);
    helper::DblkSignSingle ddrFw(image.scheme.chipset, false, true);
    helper::DblkSignDouble bl2(image.scheme, false, true);
    const struct {
        const char* what;
        const char* label;
        const Base& part;
        helper::DblkSignNone& layout;
    } blocks[] = {
        {"the chipset initialisation parameters block", texts::DUID_BLOB_CSINIT_PARAMS, esp.chipsetInitParams(), csInit},
        {"the DDR firmware and data block", texts::DUID_BLOB_DDR_FWDATA, esp.ddrFwData(), ddrFw},
        {"the BL2 block", texts::DUID_BLOB_BL2, *image.bl2Core, bl2},
    };
    for (const auto& b : blocks) {
        // The DDR firmware block is recognised by its address and skipped when the start-up
        // parameters hold none.
        if (&b.part == &esp.ddrFwData() && !esp.holdsDDRFwData()) continue;
        // Each block's DUID offset is computed from that block's own size, so blocks of different
        // lengths each get their own offset.
        if (auto fault = duidFault(b.part.data() + duidOffset(b.layout, b.part.size()), b.label, b.what)) return fault;
    }
    return std::nullopt;
}

IntegrityFault checkFIPHeaderBlock(DeviceFIPHeaderBase& header, bool anyDeviceHalf)
{
    const uint64_t n = header.size();
    // The header's checksum field must be exactly its last 32 bytes before the hash is compared.
    if (header.checksumSize() != kChecksumSize || header.checksum() != header.data() + n - kChecksumSize ||
        !checksumHolds(header.data(), n)) {
        return doesNotMatch("the header");
    }
    // The header is one singly signed block under a device half, with nonce and checksum: the DUID
    // lies where that half's trailer puts it.
    const auto duidUnder = [&](const data::AuthScheme& device) {
        helper::DblkSignSingle layout(device, true, true);
        VORN_INVARIANT(n >= layout.sizeFor(0));
        return duidFault(header.data() + duidOffset(layout, n), texts::DUID_DEVICE_FIP_HEADER, "the header");
    };
    // The run's own device half is tried first, and a match ends the check.
    auto fault = duidUnder(header.scheme().device);
    if (!fault) return std::nullopt;
    // On a mismatch, the other known device halves are tried. The run's own half, and any half
    // whose DUID also fails, are passed over. The first other half that matches either passes
    // (anyDeviceHalf) or yields a fault naming that half. If none matches, the original DUID fault
    // is returned.
    for (const char* text : {"rsa,none", "rsa,mldsa-draft1", "none,mldsa-draft1"}) {
        const data::AuthScheme other = data::parseAuthScheme(text);
        if (other == header.scheme().device || duidUnder(other)) continue;
        if (anyDeviceHalf) return std::nullopt;
        return "the header is laid out under --device-authen-algorithm " + std::string(text) + ", not this run's " +
               data::toString(header.scheme().device);
    }
    return fault;
}

IntegrityFault checkDeviceFIPHeader(DeviceFIPHeaderBase& header, uint64_t fipSize)
{
    if (auto fault = checkFIPHeaderBlock(header, false)) return fault;
    const auto entries = header.imageEntries();
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry fits when its offset is at most fipSize and its size at most the space left
        // after it, so offset + size is never computed. In a 0x4000-byte FIP, offset 0x1000 with
        // size 0x3000 passes and size 0x3001 fails.
        const uint64_t offset = entries[i]->offset_address.get();
        const uint64_t size = entries[i]->size.get();
        if (offset > fipSize || size > fipSize - offset) {
            // snprintf cuts the text to the buffer's size instead of writing past it.
            char text[160];
            std::snprintf(text, sizeof text,
                          "the table-of-contents entry %s (offset 0x%" PRIX64 ", size 0x%" PRIX64
                          ") lies outside the device FIP (0x%" PRIX64 " bytes)",
                          kEntryNames[i], offset, size, fipSize);
            return std::string(text);
        }
    }
    return std::nullopt;
}

IntegrityFault checkTocMatchesLayout(DeviceFIPHeaderBase& header, std::span<const TocPlace, 5> layout)
{
    const auto entries = header.imageEntries();
    // Entries and layout are paired by index in bl30, bl40, bl31, bl32, bl33 order. Offset and
    // size must both be equal, and the first entry that differs is reported.
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint64_t offset = entries[i]->offset_address.get();
        const uint64_t size = entries[i]->size.get();
        if (offset != layout[i].offset || size != layout[i].size) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "the table-of-contents entry %s (offset 0x%" PRIX64 ", size 0x%" PRIX64
                          ") does not match this run's %s blob (offset 0x%" PRIX64 ", size 0x%" PRIX64 ")",
                          kEntryNames[i], offset, size, kBlobNames[i], layout[i].offset, layout[i].size);
            return std::string(text);
        }
    }
    return std::nullopt;
}

}  // namespace image
