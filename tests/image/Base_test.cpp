/*
 * Tests the image base class through SizedImage, a minimal subclass with a size chosen by the
 * test, and also tests the KRV family table. Attaching a buffer records its address and count only
 * when the count equals size() in all 64 bits; any other count ends the process and prints the
 * count in decimal. The family tests check each index's word, profile sizes, layout flags and
 * total-area tables, and check that indexes outside 0 to 6 give no word.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/Base.h"
#include "image/Families.h"
#include "image/profile/KRVFamily.h"

namespace {

// Lets each test pick the size that the attach check compares against; the one-argument
// constructor leaves the family at Base's default.
class SizedImage : public image::Base {
public:
    explicit SizedImage(uint64_t n) : n_(n) {}
    SizedImage(int32_t family, uint64_t n) : image::Base(family), n_(n) {}
    uint64_t size() const override { return n_; }

private:
    uint64_t n_;
};

TEST(ImageBaseTest, AttachRecordsAddressAndCount)
{
    SizedImage img(0x240);
    EXPECT_EQ(img.familyIndex(), -1);
    EXPECT_EQ(img.data(), nullptr);
    // Before an attach the address is null and the recorded count is 0xFFFFFFFF.
    EXPECT_EQ(img.attachedSize(), 0xFFFFFFFFu);

    std::vector<unsigned char> bytes(0x240);
    img.setDataBuffer(bytes.data(), bytes.size());
    EXPECT_EQ(img.data(), bytes.data());
    EXPECT_EQ(img.attachedSize(), 0x240u);

    EXPECT_EQ(SizedImage(3, 1).familyIndex(), 3);
}

TEST(ImageBaseDeathTest, WrongCountEndsTheRunWithTheCount)
{
    std::vector<unsigned char> bytes(0x242);
    SizedImage img(0x240);
    // 0x241 prints as 577 and 0x23F as 575, one above and one below the 0x240 size.
    EXPECT_EXIT(img.setDataBuffer(bytes.data(), 0x241), testing::ExitedWithCode(255),
                "^ERROR: incorrect size of Data Buffer - 577\n\n$");
    EXPECT_EXIT(img.setDataBuffer(bytes.data(), 0x23F), testing::ExitedWithCode(255),
                "^ERROR: incorrect size of Data Buffer - 575\n\n$");
    // A count that matches only in its low 32 bits is refused as well.
    EXPECT_EXIT(img.setDataBuffer(bytes.data(), 0x100000240ull), testing::ExitedWithCode(255),
                "^ERROR: incorrect size of Data Buffer - 4294967872\n\n$");
    EXPECT_EQ(img.data(), nullptr);  // nothing attached in this process
}

TEST(ChipFamilyTest, IndexesWordsAndProfiles)
{
    struct Case {
        int32_t index;
        const char* word;
        profile::FamilyProfile p;  // zero when the family has no profile type
    };
    const Case cases[] = {
        {0, "ardo", profile::KRVFamilyArdo::profile},
        {1, "belm", profile::KRVFamilyBelm::profile},
        {2, "corv", {}},
        {3, "dask", {}},
        {4, "fenn", profile::KRVFamilyFenn::profile},
        {5, "elvo", profile::KRVFamilyElvo::profile},
        {6, "gral", profile::KRVFamilyGral::profile},
    };
    // Indexed by family, so expected[c.index] matches each case; corv and dask have no profile
    // type, so their value-initialized profiles compare equal to the empty rows.
    const profile::FamilyProfile expected[] = {
        {0x34, 0x3C0, 0x7000, 0x1000, 0x15000}, {0x34, 0x3C0, 0x1000, 0x800, 0}, {}, {},
        {0x34, 0x3C0, 0x1000, 0x800, 0},       {0x34, 0x3C0, 0x2000, 0x800, 0}, {0x34, 0x1E0, 0x1C00, 0x800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_STREQ(image::krvFamilyWord(c.index), c.word);
        const auto& e = expected[c.index];
        EXPECT_EQ(c.p.rsvd1Size, e.rsvd1Size);
        EXPECT_EQ(c.p.rsvd2Size, e.rsvd2Size);
        EXPECT_EQ(c.p.deviceInitSize, e.deviceInitSize);
        EXPECT_EQ(c.p.chipsetInitPayloadSize, e.chipsetInitPayloadSize);
        EXPECT_EQ(c.p.ddrFwPayloadSize, e.ddrFwPayloadSize);
    }
    // Indexes outside 0 to 6 give a null word instead of another family's.
    EXPECT_EQ(image::krvFamilyWord(-1), nullptr);
    EXPECT_EQ(image::krvFamilyWord(7), nullptr);

    EXPECT_EQ(profile::KRVFamilyArdo::index, 0);
    EXPECT_EQ(profile::KRVFamilyBelm::index, 1);
    EXPECT_EQ(profile::KRVFamilyFenn::index, 4);
    EXPECT_EQ(profile::KRVFamilyElvo::index, 5);
    EXPECT_EQ(profile::KRVFamilyGral::index, 6);
}

// What sets the families apart besides their sizes: a profile type, constant layouts, and where
// the chipset level-2 certificate lies. The fixed families' records are those their constants equal.
TEST(ChipFamilyTest, RowsSayHowEachFamilyIsLaidOut)
{
    struct Case {
        int32_t index;
        bool profileType, fixed, chipsetLvl2InBlob;
    };
    // Only ardo, corv and dask are fixed, only corv and dask lack a profile type, and only fenn
    // keeps its chipset level-2 certificate out of the blob, as BB1st_test expects.
    const Case cases[] = {
        {0, true, true, true},   {1, true, false, true},  {2, false, true, true}, {3, false, true, true},
        {4, true, false, false}, {5, true, false, true}, {6, true, false, true},
    };
    for (const Case& c : cases) {
        const auto& row = image::krvFamily(c.index);
        SCOPED_TRACE(row.word);
        EXPECT_EQ(row.index, c.index);
        EXPECT_EQ(row.hasProfileType, c.profileType);
        EXPECT_EQ(row.fixedLayout, c.fixed);
        EXPECT_EQ(row.chipsetLvl2InBlob, c.chipsetLvl2InBlob);
    }
    // Corv and dask have no profile type to read from, so their sizes are checked on the table row
    // itself.
    const auto& corv = image::krvFamily(profile::KRV_FAMILY_CORV).profile;
    const auto& dask = image::krvFamily(profile::KRV_FAMILY_DASK).profile;
    EXPECT_EQ((std::array<uint64_t, 5>{corv.rsvd1Size, corv.rsvd2Size, corv.deviceInitSize, corv.chipsetInitPayloadSize,
                                       corv.ddrFwPayloadSize}),
              (std::array<uint64_t, 5>{0x34, 0x3C0, 0x7000, 0x2000, 0x34000}));
    EXPECT_EQ((std::array<uint64_t, 5>{dask.rsvd1Size, dask.rsvd2Size, dask.deviceInitSize, dask.chipsetInitPayloadSize,
                                       dask.ddrFwPayloadSize}),
              (std::array<uint64_t, 5>{0x34, 0x3C0, 0x2000, 0x800, 0}));
}

TEST(ChipFamilyTest, SchemesAndAllowedSizes)
{
    const auto full = image::fullScheme();
    EXPECT_EQ(data::toString(full.chipset), "rsa,mldsa-draft1");
    EXPECT_EQ(data::toString(full.device), "rsa,mldsa-draft1");
    const auto def = image::defaultScheme();
    EXPECT_EQ(data::toString(def.chipset), "rsa,none");
    EXPECT_EQ(data::toString(def.device), "rsa,none");

    EXPECT_EQ(image::allowedBl2ePayloadSizes, (std::array<uint32_t, 4>{0x10000, 0x20000, 0x40000, 0x100000}));
    // Each fixed base steps with the allowed BL2E payload size.
    for (int32_t family : {profile::KRV_FAMILY_ARDO, profile::KRV_FAMILY_CORV, profile::KRV_FAMILY_DASK}) {
        // Fixed bases step by the same amounts as the allowed sizes; for example, entry 3 minus
        // entry 0 is 0x100000 - 0x10000 = 0xF0000.
        const auto& base = image::krvFamily(family).totalArea;
        for (size_t i = 1; i < 4; ++i) {
            EXPECT_EQ(base[i] - base[0], image::allowedBl2ePayloadSizes[i] - image::allowedBl2ePayloadSizes[0]);
        }
    }
    // belm: the increment of each entry over entry 0; gral: its allowance, then the allowed sizes.
    const auto& belm = image::krvFamily(profile::KRV_FAMILY_BELM).totalArea;
    const auto& gral = image::krvFamily(profile::KRV_FAMILY_GRAL).totalArea;
    // Belm's entry 0 is zero and entry i is the allowed size minus 0x10000, so entry 1 is 0x20000
    // - 0x10000 = 0x10000; gral's entries 1 to 3 are the allowed sizes themselves and its entry 0
    // is 0x42800.
    EXPECT_EQ(belm[0], 0u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(belm[i + 1], image::allowedBl2ePayloadSizes[i + 1] - 0x10000);
        EXPECT_EQ(gral[i + 1], image::allowedBl2ePayloadSizes[i + 1]);
    }
    EXPECT_EQ(gral[0], 0x42800u);
}

}  // namespace
