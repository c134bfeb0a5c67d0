#include "image/InputIntegrity.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "helper/Hash.h"

namespace image {

namespace {

constexpr uint64_t kChecksumSize = 32;

bool checksumHolds(const unsigned char* bytes, uint64_t length)
{
    if (length < kChecksumSize) return false;
    unsigned char digest[kChecksumSize];
    helper::Hash::sha256(digest, bytes, static_cast<size_t>(length - kChecksumSize));
    return std::memcmp(digest, bytes + length - kChecksumSize, kChecksumSize) == 0;
}

std::string doesNotMatch(const std::string& what) { return "the checksum of " + what + " does not match its bytes"; }

}  // namespace

IntegrityFault checkBlockChecksum(std::span<const unsigned char> block, const std::string& name)
{
    if (!checksumHolds(block.data(), block.size())) return doesNotMatch(name);
    return std::nullopt;
}

IntegrityFault checkDDRFwFIP(std::span<const unsigned char> fip, uint64_t slotSize, uint64_t blockSize,
                             std::span<const char* const> slotNames)
{
    for (size_t i = 0; i < slotNames.size(); ++i) {
        const uint64_t at = i * slotSize;
        if (blockSize > slotSize || at > fip.size() || fip.size() - at < blockSize) {
            return "slot '" + std::string(slotNames[i]) + "' lies outside the file";
        }
        if (!checksumHolds(fip.data() + at, blockSize)) {
            return doesNotMatch("the data block in slot '" + std::string(slotNames[i]) + "'");
        }
    }
    return std::nullopt;
}

IntegrityFault checkDeviceFIPBlob(const data::krvblob::ItemAuthDbl& blob)
{
    const auto& part = *blob.fields().data;
    if (!checksumHolds(part.address(), part.size())) return doesNotMatch("the data block");
    return std::nullopt;
}

IntegrityFault checkDeviceFIPHeader(DeviceFIPHeaderBase& header, uint64_t fipSize)
{
    const uint64_t n = header.size();
    if (header.checksumSize() != kChecksumSize || header.checksum() != header.data() + n - kChecksumSize ||
        !checksumHolds(header.data(), n)) {
        return doesNotMatch("the header");
    }
    const struct {
        const char* name;
        const fip_toc_entry_s* entry;
    } entries[] = {
        {"bl30", header.bl30Entry()}, {"bl40", header.bl40Entry()}, {"bl31", header.bl31Entry()},
        {"bl32", header.bl32Entry()}, {"bl33", header.bl33Entry()},
    };
    for (const auto& e : entries) {
        const uint64_t offset = e.entry->offset_address.get();
        const uint64_t size = e.entry->size.get();
        if (offset > fipSize || size > fipSize - offset) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "the table-of-contents entry %s (offset 0x%" PRIX64 ", size 0x%" PRIX64
                          ") lies outside the device FIP (0x%" PRIX64 " bytes)",
                          e.name, offset, size, fipSize);
            return std::string(text);
        }
    }
    return std::nullopt;
}

}  // namespace image
