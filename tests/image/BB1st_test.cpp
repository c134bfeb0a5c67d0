/*
 * Checks how a first boot blob lays out its parts for each KRV family under the default scheme:
 * five certificates, the parameters block, the BL2 core and a 32-byte tail, in that order in one
 * attached buffer. The expected sizes come from the Case table. Further tests cover the separate
 * buffer fenn uses for its chipset level-2 certificate and how the certificate area grows when the
 * chipset scheme adds ML-DSA. They also check that a bad family, a root scheme without an id and a
 * wrong buffer size end the process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "image/BB1st.h"
#include "image/profile/KRVFamily.h"
#include "support/Offsets.h"
#include "support/Schemes.h"

namespace {

using data::KRVScheme;
using data::parseAuthScheme;

using testsupport::schemePair;

const KRVScheme kRsa{};  // "rsa,none" on both chains

using testsupport::offsetIn;

// Sizes under "rsa,none" on both chains: certificates, parameters, BL2 core.
struct Case {
    int32_t family;
    const char* word;
    uint64_t certs, esp, core;
};
// Worked example for ardo: 0x2000 + 0x1DFF0 + 0x1F7F0 + 32 = 0x3F800 bytes; cores written as 16 +
// payload + 0x440 are the nonce, payload and default trailer sizes used in BlobBL2Core_test.
const Case kCases[] = {
    {profile::KRV_FAMILY_ARDO, "ardo", 0x2000, 0x1DFF0, 0x1F7F0},
    {profile::KRV_FAMILY_BELM, "belm", 0x2000, 0x27F0, 16 + 0x24BA0 + 0x440},
    {profile::KRV_FAMILY_CORV, "corv", 0x2000, 0x3DFF0, 0x237F0},
    {profile::KRV_FAMILY_DASK, "dask", 0x2000, 0x37F0, 0x2CFF0},
    {profile::KRV_FAMILY_FENN, "fenn", 0x1900, 0x27F0, 16 + 0x20BA0 + 0x440},
    {profile::KRV_FAMILY_ELVO, "elvo", 0x2000, 0x37F0, 16 + 0x2CBA0 + 0x440},
    {profile::KRV_FAMILY_GRAL, "gral", 0x2000, 0x2FF0, 16 + 0x31760 + 0x440},
};

TEST(BB1stImageTest, DefaultSchemeLayoutPerFamily)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.word);
        image::BB1st blob(c.family, kRsa);
        EXPECT_EQ(blob.familyIndex(), c.family);
        const uint64_t size = c.certs + c.esp + c.core + 32;
        ASSERT_EQ(blob.size(), size);
        std::vector<unsigned char> bytes(size);
        blob.setDataBuffer(bytes.data(), bytes.size());
        EXPECT_EQ(blob.data(), bytes.data());

        const bool fenn = c.family == profile::KRV_FAMILY_FENN;
        // The chipset root takes 0x580 bytes and each level-1 or level-2 certificate 0x700, so the
        // device root starts at 0x1380 and device level 1 at 0x1900, ending at 0x2000. Fenn has no
        // chipset level-2 in the blob (offset -1), so both device certificates move down by 0x700
        // and its certificates end at 0x1900.
        EXPECT_EQ(offsetIn(blob.chipsetRootCert->address(), bytes), 0);
        EXPECT_EQ(offsetIn(blob.chipsetLvl1Cert->address(), bytes), 0x580);
        EXPECT_EQ(offsetIn(blob.chipsetLvl2Cert->address(), bytes), fenn ? -1 : 0xC80);
        EXPECT_EQ(offsetIn(blob.deviceRootCert->address(), bytes), fenn ? 0xC80 : 0x1380);
        EXPECT_EQ(offsetIn(blob.deviceLvl1Cert->address(), bytes), fenn ? 0x1200 : 0x1900);
        EXPECT_EQ(offsetIn(blob.esp->data(), bytes), static_cast<int64_t>(c.certs));
        EXPECT_EQ(blob.esp->size(), c.esp);
        EXPECT_EQ(offsetIn(blob.bl2Core->data(), bytes), static_cast<int64_t>(c.certs + c.esp));
        EXPECT_EQ(blob.bl2Core->size(), c.core);
        EXPECT_EQ(blob.tail, bytes.data() + size - 32);
        // The parameters' level-2 certificate lies right after their head.
        EXPECT_EQ(offsetIn(blob.esp->deviceLvl2Cert()->address(), bytes), static_cast<int64_t>(c.certs + 0x80));
    }
}

TEST(BB1stImageTest, FennKeepsItsChipsetLevel2CertificateOutsideTheBlob)
{
    image::BB1st blob(profile::KRV_FAMILY_FENN, kRsa);
    std::vector<unsigned char> bytes(blob.size(), 0xEE);
    blob.setDataBuffer(bytes.data(), bytes.size());
    // Fenn's chipset level-2 certificate points into its own 0x700-byte buffer, which stays zero
    // even though the attached blob is filled with 0xEE.
    ASSERT_EQ(blob.chipsetLvl2Buffer.size(), 0x700u);
    EXPECT_EQ(blob.chipsetLvl2Cert->address(), blob.chipsetLvl2Buffer.data());
    for (size_t i = 0; i < blob.chipsetLvl2Buffer.size(); ++i) ASSERT_EQ(blob.chipsetLvl2Buffer.data()[i], 0) << i;
}

// The total area of these families is their first boot blob plus their BL2E blob.
TEST(BB1stImageTest, TotalAreaIsTheBlobPlusBL2E)
{
    for (const Case& c : kCases) {
        // Belm and gral are skipped because their total-area tables follow different rules,
        // checked in ChipFamilyTest.SchemesAndAllowedSizes.
        if (c.family == profile::KRV_FAMILY_BELM || c.family == profile::KRV_FAMILY_GRAL) continue;
        SCOPED_TRACE(c.word);
        image::BB1st blob(c.family, kRsa);
        std::vector<unsigned char> bytes(blob.size());
        blob.setDataBuffer(bytes.data(), bytes.size());
        blob.esp->updateTotalAreaSizes();
        EXPECT_EQ(blob.esp->szTotalArea()->get(), blob.size() + blob.esp->bl2eBlobSize());
        EXPECT_EQ(blob.esp->szBl2()->get(), blob.bl2Core->size());
    }
}

TEST(BB1stImageTest, PartsMoveWithTheChipsetScheme)
{
    const KRVScheme s = schemePair("rsa,mldsa-draft1", "rsa,none");
    image::BB1st blob(profile::KRV_FAMILY_BELM, s);
    // With ML-DSA on the chipset half, the chipset root takes 4032 bytes and each chipset level-1
    // and level-2 certificate 9056, while the device half stays 0x580 + 0x700; so the device root
    // starts at 4032 + 2 * 9056 = 22144.
    const uint64_t certs = 4032 + 2 * 9056 + 0x580 + 0x700;
    ASSERT_EQ(blob.size(), certs + blob.esp->size() + blob.bl2Core->size() + 32);
    std::vector<unsigned char> bytes(blob.size());
    blob.setDataBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(offsetIn(blob.deviceRootCert->address(), bytes), 4032 + 2 * 9056);
    EXPECT_EQ(offsetIn(blob.esp->data(), bytes), static_cast<int64_t>(certs));
    EXPECT_EQ(blob.bl2Core->data(), blob.esp->data() + blob.esp->size());
    // Each root certificate records its own half's scheme id in metadata bytes 212 to 215.
    for (int i = 212; i < 216; ++i) {
        // The chipset root at offset 0 holds 2 in these bytes, while the device root's copy at
        // 22144 + i holds 0.
        EXPECT_EQ(bytes[static_cast<size_t>(i)], 2) << i;
        EXPECT_EQ(bytes[static_cast<size_t>(4032 + 2 * 9056 + i)], 0) << i;
    }
}

TEST(BB1stImageDeathTest, InvalidFamilyIndex)
{
    // Valid families are 0 to 6, so -1 and 7 both end the run.
    for (int32_t family : {-1, 7}) {
        EXPECT_EXIT(image::BB1st(family, kRsa), testing::ExitedWithCode(255), "^ERROR: invalid KRV family\n\n$");
    }
}

TEST(BB1stImageDeathTest, RootCertificateSchemeWithoutId)
{
    EXPECT_EXIT(image::BB1st(profile::KRV_FAMILY_BELM, schemePair("rsa,none", "none,mldsa-draft1")),
                testing::ExitedWithCode(255),
                "^ERROR: the device root certificate cannot be laid out under the scheme \"none,mldsa-draft1\": it has "
                "no scheme id\n$");
    EXPECT_EXIT(image::BB1st(profile::KRV_FAMILY_ELVO, schemePair("none,mldsa-draft1", "rsa,none")),
                testing::ExitedWithCode(255), "^ERROR: the chipset root certificate cannot be laid out");
}

TEST(BB1stImageDeathTest, WrongByteCountEndsTheRun)
{
    image::BB1st blob(profile::KRV_FAMILY_GRAL, kRsa);
    // A buffer 32 bytes longer than the blob is refused, and the count is printed in decimal.
    const uint64_t n = blob.size() + 32;
    std::vector<unsigned char> bytes(n);
    EXPECT_EXIT(blob.setDataBuffer(bytes.data(), n), testing::ExitedWithCode(255),
                "^ERROR: incorrect size of Data Buffer - " + std::to_string(n) + "\n\n$");
}

}  // namespace
