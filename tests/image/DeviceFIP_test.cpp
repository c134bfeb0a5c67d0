/*
 * Checks how a device FIP built from a mini header and five payload sizes lays out its blobs. It
 * covers each blob's size and attachment, the file size, and the trailer sizes that the header's
 * schemes give each data part. It also covers the serialised bytes, the 4096-byte padding rule and
 * the refusal of a non-positive BL30 length. makeFIP fixes every payload size except BL30's, so
 * cases differ only in the schemes and that one size.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "image/DeviceFIP.h"
#include "image/DeviceFIPHeaderMini.h"
#include "support/Schemes.h"

namespace {

using data::parseAuthScheme;

using testsupport::schemePair;

// Builds the header from the run pair and the blob-input pair, then the FIP from that header and
// the payload sizes in the order BL30, BL40, BL31, BL32, BL33; the header stays reachable through
// fip->header().
std::shared_ptr<image::DeviceFIP> makeFIP(const data::KRVScheme& scheme, const data::KRVScheme& blobIn,
                                          uint64_t bl30Size)
{
    auto header = std::make_shared<image::DeviceFIPHeaderMini>(scheme, blobIn);
    const std::array<uint64_t, 5> sizes = {bl30Size, 0x18000, 0x40000, 0x80000, 0x180000};
    return std::make_shared<image::DeviceFIP>(header, sizes);
}

TEST(DeviceFIPTest, BlobSizesAndFileSize)
{
    struct Case {
        const char* chipset;
        const char* device;
        uint64_t bl30Size;
        uint64_t blobs[5];  // BL30, BL40, BL31, BL32, BL33
        uint64_t file;
    };
    // File size is the 0x2000-byte header plus the five blobs: 0x2000 + 0x11000 + 0x19000 +
    // 0x41000 + 0x81000 + 0x181000 = 0x26F000. The second row grows BL30 by 0x6000 and the file by
    // the same amount, and every blob size is a multiple of 4096.
    const Case cases[] = {
        {"rsa,none", "rsa,none", 0x10000, {0x11000, 0x19000, 0x41000, 0x81000, 0x181000}, 0x26F000},
        {"rsa,none", "rsa,none", 0x16000, {0x17000, 0x19000, 0x41000, 0x81000, 0x181000}, 0x275000},
        {"rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x10000, {0x12000, 0x1B000, 0x43000, 0x83000, 0x182000}, 0x277000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.chipset) + " / " + c.device + " bl30=" + std::to_string(c.bl30Size));
        auto fip = makeFIP(schemePair(c.chipset, c.device), schemePair(c.chipset, c.device), c.bl30Size);
        const data::ItemBase* const blobs[5] = {fip->bl30().get(), fip->bl40().get(), fip->bl31().get(),
                                                fip->bl32().get(), fip->bl33().get()};
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(blobs[i]->size(), c.blobs[i]);
            EXPECT_TRUE(blobs[i]->attached());
        }
        // BL30's data part wraps a payload of exactly the requested length; the blob sizes above
        // also hold its trailer and padding.
        EXPECT_EQ(fip->bl30()->fields().data->fields().payload->size(), c.bl30Size);
        EXPECT_EQ(fip->size(), c.file);
    }
}

TEST(DeviceFIPTest, BlobItemsTakeTheirSchemesFromTheHeader)
{
    // Run pair: chipset "rsa,none", device "rsa,mldsa-draft1"; blob-input device half "none,mldsa-draft1".
    auto fip = makeFIP(schemePair("rsa,none", "rsa,mldsa-draft1"), schemePair("rsa,none", "none,mldsa-draft1"), 0x10000);
    // Three trailer sizes appear: 5248 for BL30 and BL33, 5776 for BL40, BL31 and BL32, and 5264
    // for the ready-made input blobs, so these groups are built with different schemes taken from
    // the header.
    EXPECT_EQ(fip->bl30()->fields().data->size(), 0x10000u + 5248);
    EXPECT_EQ(fip->bl33()->fields().data->size(), 0x180000u + 5248);
    EXPECT_EQ(fip->bl40()->fields().data->size(), 0x18000u + 5776);
    EXPECT_EQ(fip->bl31()->fields().data->size(), 0x40000u + 5776);
    EXPECT_EQ(fip->bl32()->fields().data->size(), 0x80000u + 5776);
    EXPECT_EQ(fip->bl40In()->fields().data->size(), 0x18000u + 5264);
    EXPECT_EQ(fip->bl31In()->fields().data->size(), 0x40000u + 5264);
    EXPECT_EQ(fip->bl32In()->fields().data->size(), 0x80000u + 5264);
    // The input blobs are attached to storage like the others and padded to whole 4096-byte pages.
    for (const auto& in : {fip->bl40In(), fip->bl31In(), fip->bl32In()}) {
        EXPECT_TRUE(in->attached());
        EXPECT_EQ(in->size() % 4096, 0u);
    }
}

TEST(DeviceFIPTest, SerializeConcatenatesHeaderAndBlobs)
{
    auto fip = makeFIP(schemePair("rsa,none", "rsa,none"), schemePair("rsa,none", "rsa,none"), 0x10000);
    // Writes through the header's nonce and checksum views must show up in the output, at byte 0
    // and at 0x1FFF, the last byte of the 0x2000-byte header.
    auto& header = *fip->header();
    header.nonce()[0] = 0xA1;
    header.checksum()[31] = 0xA2;
    // Mark the first and last byte of each blob's data part; ready-made input blobs get marks too.
    const std::array<data::ItemBase*, 5> dataParts = {
        fip->bl30()->fields().data.get(), fip->bl40()->fields().data.get(), fip->bl31()->fields().data.get(),
        fip->bl32()->fields().data.get(), fip->bl33()->fields().data.get()};
    for (size_t i = 0; i < dataParts.size(); ++i) {
        dataParts[i]->address()[0] = static_cast<unsigned char>(0x10 + i);
        dataParts[i]->address()[dataParts[i]->size() - 1] = static_cast<unsigned char>(0x20 + i);
    }
    // Filling BL40's input blob with 0xEE lets the scan below tell whether any of its bytes was
    // copied into the output.
    std::memset(fip->bl40In()->address(), 0xEE, fip->bl40In()->size());

    const unsigned char* out = fip->serialize();
    const uint64_t n = fip->size();
    ASSERT_EQ(n, 0x26F000u);
    EXPECT_EQ(out[0], 0xA1);
    EXPECT_EQ(out[0x1FFF], 0xA2);
    EXPECT_EQ(std::memcmp(out, header.data(), 0x2000), 0);

    // Blob starts are running sums of the blob sizes after the header, e.g. 0x2000 + 0x11000 =
    // 0x13000; each end is the next start, and the last equals the file size.
    const uint64_t starts[5] = {0x2000, 0x13000, 0x2C000, 0x6D000, 0xEE000};
    const uint64_t ends[5] = {0x13000, 0x2C000, 0x6D000, 0xEE000, 0x26F000};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[starts[i]], 0x10 + i);  // first nonce byte of the blob
        const uint64_t dataEnd = starts[i] + dataParts[i]->size();
        EXPECT_EQ(out[dataEnd - 1], 0x20 + i);
        EXPECT_EQ(std::memcmp(out + starts[i], dataParts[i]->address(), dataParts[i]->size()), 0);
        // Everything after the data part up to the blob's 4096-byte boundary must be zero.
        for (uint64_t o = dataEnd; o < ends[i]; ++o) ASSERT_EQ(out[o], 0) << o;  // padding
    }
    for (uint64_t o = 0x2000; o < n; ++o) ASSERT_NE(out[o], 0xEE) << o;  // input blobs stay out

    // A second serialisation rebuilds the same bytes into a new array.
    const std::vector<unsigned char> first(out, out + n);
    // serialize may hand back a new array, so the bytes are compared, not the pointers.
    const unsigned char* again = fip->serialize();
    EXPECT_EQ(std::vector<unsigned char>(again, again + n), first);
}

TEST(DeviceFIPTest, PaddingReachesTheNext4096Boundary)
{
    // paddingFor(n) is the distance to the next multiple of 4096: 0x10260 + 0xDA0 = 0x11000 and
    // 0x18470 + 0xB90 = 0x19000.
    EXPECT_EQ(image::DeviceFIP::paddingFor(0x10260), 0xDA0u);
    EXPECT_EQ(image::DeviceFIP::paddingFor(0x18470), 0xB90u);
    EXPECT_EQ(image::DeviceFIP::paddingFor(1), 4095u);
    EXPECT_EQ(image::DeviceFIP::paddingFor(0x2000), 0u);  // already aligned: no padding byte
}

TEST(DeviceFIPDeathTest, BL30PayloadLengthMustBePositive)
{
    const auto s = schemePair("rsa,none", "rsa,none");
    // EXPECT_DEATH matches the assertion text on the dying process's stderr; a zero length dies
    // the same way as a length with its top bit set.
    EXPECT_DEATH(makeFIP(s, s, 0), "bl30Size > 0");
    EXPECT_DEATH(makeFIP(s, s, 0x80000000u), "bl30Size > 0");  // negative as a signed 32-bit value
}

}  // namespace
