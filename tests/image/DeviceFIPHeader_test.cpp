/*
 * Checks three Device FIP header layouts, mini, full and compact, each built from a run scheme
 * pair and a blob-input pair. All three share a 16-byte nonce, an 8-byte ToC header at 0x10, a
 * flags word at 0x18, five 40-byte image entries from 0x20 and a 32-byte checksum at the end. Mini
 * is 8192 bytes and holds an item whose payload carries the level-3 certificate pairs. Full
 * (0x8000) and compact (0x2000) list certificate entries in the table instead, and they end the
 * process when asked for those pairs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Endian.h"
#include "image/DeviceFIPHeaderCompact.h"
#include "image/DeviceFIPHeaderFull.h"
#include "image/DeviceFIPHeaderMini.h"
#include "support/Schemes.h"

namespace {

using data::parseAuthScheme;

using testsupport::schemePair;

// Expected UUIDs of the five image entries, in the order bl30, bl40, bl31, bl32, bl33 in which
// expectCommonToc reads them.
const std::vector<unsigned char> kImageUUIDs[5] = {
    {0x97, 0x66, 0xFD, 0x3D, 0x89, 0xBE, 0xE8, 0x49, 0xAE, 0x5D, 0x78, 0xA1, 0x40, 0x60, 0x82, 0x13},
    {0x8A, 0x52, 0x12, 0x7A, 0x4A, 0x35, 0xA3, 0x44, 0xBE, 0x31, 0x6A, 0x20, 0x93, 0xF3, 0x28, 0x7C},
    {0x47, 0xD4, 0x08, 0x6D, 0x4C, 0xFE, 0x98, 0x46, 0x9B, 0x95, 0x29, 0x50, 0xCB, 0xBD, 0x5A, 0x00},
    {0x05, 0xD0, 0xE1, 0x89, 0x53, 0xDC, 0x13, 0x47, 0x8D, 0x2B, 0x50, 0x0A, 0x4B, 0x7A, 0x3E, 0x38},
    {0xD6, 0xD0, 0xEE, 0xA7, 0xFC, 0xEA, 0xD5, 0x4B, 0x97, 0x82, 0x99, 0x34, 0xF2, 0x34, 0xB6, 0xE4},
};
// UUID of the full layout's first certificate entry at 0xE8; kBlxxCert is compact's first entry,
// and kKrnlCert is the last entry of both layouts.
const std::vector<unsigned char> kBl30Cert = {0xA3, 0x9F, 0xAC, 0x27, 0x37, 0xDB, 0x46, 0x47,
                                              0xA6, 0x99, 0x78, 0xE3, 0x5D, 0x97, 0xAC, 0xA9};
const std::vector<unsigned char> kBlxxCert = {0xD1, 0xFB, 0x6A, 0x22, 0x78, 0x1E, 0xCE, 0x44,
                                              0x80, 0x17, 0x1F, 0xED, 0x02, 0x2E, 0x7A, 0xED};
const std::vector<unsigned char> kKrnlCert = {0x57, 0x5B, 0x4B, 0x6F, 0xDB, 0xB4, 0x60, 0x41,
                                              0x81, 0xBE, 0x6A, 0x25, 0x3C, 0x84, 0x4C, 0xBD};

std::vector<unsigned char> bytesAt(const unsigned char* p, size_t n) { return {p, p + n}; }

// Checks what every layout shares: ToC header, the nonce at the start, five image entries with
// their UUIDs and zero offsets, sizes and flags, and the checksum as the last 32 bytes.
void expectCommonToc(image::DeviceFIPHeaderBase& h, uint64_t flags)
{
    const unsigned char* d = h.data();
    EXPECT_EQ(bytesAt(d + 0x10, 8), (std::vector<unsigned char>{0x01, 0x00, 0x64, 0xAA, 0x00, 0x01, 0x00, 0x00}));
    // The flags are little-endian: 2 for mini, 0 for full and 1 for compact.
    EXPECT_EQ(data::loadLE64(d + 0x18), flags);
    EXPECT_EQ(h.nonce(), d);
    fip_toc_entry_s* const entries[5] = {h.bl30Entry(), h.bl40Entry(), h.bl31Entry(), h.bl32Entry(), h.bl33Entry()};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto* e = reinterpret_cast<const unsigned char*>(entries[i]);
        // Entry i starts at 0x20 + 40 * i; its 16-byte UUID is followed by 24 bytes of offset,
        // size and flags, all left zero for image entries.
        EXPECT_EQ(e, d + 0x20 + 40 * i);
        EXPECT_EQ(bytesAt(e, 16), kImageUUIDs[i]);
        EXPECT_EQ(bytesAt(e + 16, 24), std::vector<unsigned char>(24, 0));
    }
    EXPECT_EQ(h.checksum(), d + h.size() - 32);
    EXPECT_EQ(h.checksumSize(), 32u);
}

TEST(DeviceFIPHeaderTest, MiniHeaderIsZeroButTheTableOfContents)
{
    const char* const devices[] = {"rsa,none", "rsa,mldsa-draft1", "none,mldsa-draft1"};
    // Padding shrinks as the device half grows: 7360 - 2720 = 4640 for the added ML-DSA area, and
    // none,mldsa-draft1 leaves 512 bytes more padding than rsa,mldsa-draft1.
    const uint64_t paddings[] = {7360, 2720, 3232};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(devices[i]);
        const auto scheme = schemePair("rsa,mldsa-draft1", devices[i]);
        const auto blobIn = schemePair("rsa,mldsa-draft1", "none,mldsa-draft1");
        auto h = std::make_shared<image::DeviceFIPHeaderMini>(scheme, blobIn);
        ASSERT_EQ(h->size(), 8192u);
        ASSERT_TRUE(h->item());
        EXPECT_EQ(h->item()->fields().padding->size(), paddings[i]);
        EXPECT_EQ(h->item()->address(), h->data());
        EXPECT_TRUE(h->scheme().device == scheme.device);
        EXPECT_TRUE(h->schemeBlobIn().device == blobIn.device);
        expectCommonToc(*h, 2);

        // Everything outside the ToC header and the five UUIDs is zero.
        std::vector<unsigned char> expected(8192, 0);
        // Copies the 16 bytes at 0x10 (ToC header and flags) from the header itself, so the nonce,
        // entry offsets and checksum are all expected to be zero.
        std::memcpy(&expected[0x10], h->data() + 0x10, 16);
        for (int e = 0; e < 5; ++e) std::memcpy(&expected[0x20 + 40 * e], kImageUUIDs[e].data(), 16);
        EXPECT_EQ(bytesAt(h->data(), 8192), expected);
    }
}

TEST(DeviceFIPHeaderTest, MiniCertificateAccessorsReturnThePayloadPairs)
{
    auto h = std::make_shared<image::DeviceFIPHeaderMini>(schemePair("rsa,none", "rsa,none"), schemePair("rsa,none", "rsa,none"));
    const auto& p = h->item()->fields().payload->fields();
    EXPECT_EQ(h->bl30Cert(), p.bl30_cert);
    EXPECT_EQ(h->bl40Cert(), p.bl40_cert);
    EXPECT_EQ(h->bl31Cert(), p.bl31_cert);
    EXPECT_EQ(h->bl32Cert(), p.bl32_cert);
    EXPECT_EQ(h->bl33Cert(), p.bl33_cert);
    EXPECT_EQ(h->krnlCert(), p.krnl_cert);
    // Usable storage of their own: 3584 bytes for "rsa,none" on both chains.
    ASSERT_TRUE(h->bl31Cert()->attached());
    // 0xE00 = 3584 bytes for one certificate under rsa,none.
    EXPECT_EQ(h->bl31Cert()->size(), 0xE00u);
    EXPECT_TRUE(h->bl31Cert()->fields().device_lvl3cert->attached());
}

TEST(DeviceFIPHeaderTest, FullHeaderCertificateEntries)
{
    auto h = std::make_shared<image::DeviceFIPHeaderFull>(schemePair("rsa,none", "rsa,none"), schemePair("rsa,none", "rsa,none"));
    ASSERT_EQ(h->size(), 0x8000u);
    EXPECT_FALSE(h->item());
    expectCommonToc(*h, 0);
    const unsigned char* d = h->data();
    EXPECT_EQ(bytesAt(d + 0xE8, 16), kBl30Cert);
    EXPECT_EQ(bytesAt(d + 0x1B0, 16), kKrnlCert);
    // Certificate entries follow the five image entries at 0xE8 = 0x20 + 5 * 40, and six of them
    // end at 0x1D8; their offsets step by the 0xE00 certificate size starting from 0x1E0.
    const uint64_t offsets[6] = {0x1E0, 0xFE0, 0x1DE0, 0x2BE0, 0x39E0, 0x47E0};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const unsigned char* e = d + 0xE8 + 40 * i;
        EXPECT_EQ(data::loadLE64(e + 16), offsets[i]);
        EXPECT_EQ(data::loadLE64(e + 24), 0xE00u);
        EXPECT_EQ(data::loadLE64(e + 32), 0u);
    }
    // pad_toc_end and everything after the table of contents stay zero.
    const std::vector<unsigned char> rest = bytesAt(d + 0x1D8, 0x8000 - 0x1D8);
    EXPECT_EQ(rest, std::vector<unsigned char>(rest.size(), 0));
}

TEST(DeviceFIPHeaderTest, CompactHeaderCertificateEntries)
{
    auto h = std::make_shared<image::DeviceFIPHeaderCompact>(schemePair("rsa,none", "rsa,none"),
                                                             schemePair("rsa,none", "rsa,none"));
    ASSERT_EQ(h->size(), 0x2000u);
    EXPECT_FALSE(h->item());
    expectCommonToc(*h, 1);
    const unsigned char* d = h->data();
    EXPECT_EQ(bytesAt(d + 0xE8, 16), kBlxxCert);
    // Compact has two entries, at 0xE8 and 0x110, with offsets 0x140 and 0x140 + 0xE00 = 0xF40,
    // and its table ends at 0x138.
    EXPECT_EQ(data::loadLE64(d + 0xE8 + 16), 0x140u);
    EXPECT_EQ(data::loadLE64(d + 0xE8 + 24), 0xE00u);
    EXPECT_EQ(bytesAt(d + 0x110, 16), kKrnlCert);
    EXPECT_EQ(data::loadLE64(d + 0x110 + 16), 0xF40u);
    EXPECT_EQ(data::loadLE64(d + 0x110 + 24), 0xE00u);
    const std::vector<unsigned char> rest = bytesAt(d + 0x138, 0x2000 - 0x138);
    EXPECT_EQ(rest, std::vector<unsigned char>(rest.size(), 0));
}

TEST(DeviceFIPHeaderDeathTest, RecordLayoutsHaveNoCertificatePairs)
{
    const auto s = schemePair("rsa,none", "rsa,none");
    auto full = std::make_shared<image::DeviceFIPHeaderFull>(s, s);
    auto compact = std::make_shared<image::DeviceFIPHeaderCompact>(s, s);
    // Full and compact have no item, so asking for a certificate pair ends the process with a
    // message naming the layout.
    EXPECT_EXIT(full->bl30Cert(), testing::ExitedWithCode(255),
                "^ERROR: Device FIP Header layout 'full' holds no level-3 certificate items\n$");
    EXPECT_EXIT(compact->bl31Cert(), testing::ExitedWithCode(255),
                "^ERROR: Device FIP Header layout 'compact' holds no level-3 certificate items\n$");
}

}  // namespace
