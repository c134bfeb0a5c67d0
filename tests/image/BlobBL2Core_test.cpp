/*
 * Checks the BL2 core blob of each KRV family: a 16-byte nonce, the payload and a trailing
 * authentication area. That area has a fixed size for ardo, corv and dask and follows the run's
 * schemes for the other families, which carry an item over the attached bytes. Each family is
 * built through a factory from the Case table and its layout is checked before and after attaching
 * an exact-size buffer. The fixed families' sizes are tied to their total-area bases, and wrong
 * counts or schemes the fixed families refuse end the process.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "image/BlobBL2Core.h"
#include "image/Families.h"
#include "support/Schemes.h"

namespace {

using data::KRVScheme;
using data::parseAuthScheme;

using testsupport::schemePair;

using Maker = std::function<std::unique_ptr<image::BlobBL2CoreBase>(const KRVScheme&)>;

// Wraps a family type's scheme constructor in a factory that returns the common base, so one table
// can build all seven families.
template <typename T>
Maker maker()
{
    return [](const KRVScheme& s) { return std::make_unique<T>(s); };
}

struct Case {
    const char* family;
    bool fixed;
    Maker make;
    uint64_t payload;
};

// Built once as a function-local static and shared by every test.
const std::vector<Case>& cases()
{
    using namespace image;
    static const std::vector<Case> all = {
        {"ardo", true, maker<BlobBL2CoreFamilyArdo>(), 0x1F3A0},
        {"belm", false, maker<BlobBL2CoreFamilyBelm>(), 0x24BA0},
        {"corv", true, maker<BlobBL2CoreFamilyCorv>(), 0x233A0},
        {"dask", true, maker<BlobBL2CoreFamilyDask>(), 0x2CBA0},
        {"fenn", false, maker<BlobBL2CoreFamilyFenn>(), 0x20BA0},
        {"elvo", false, maker<BlobBL2CoreFamilyElvo>(), 0x2CBA0},
        {"gral", false, maker<BlobBL2CoreFamilyGral>(), 0x31760},
    };
    return all;
}

void expectLayout(image::BlobBL2CoreBase& img, uint64_t size, uint64_t payload)
{
    ASSERT_EQ(img.size(), size);
    EXPECT_EQ(img.payloadSize(), payload);
    // A fresh image has no buffer, so data() stays null until setDataBuffer.
    EXPECT_EQ(img.data(), nullptr);
    std::vector<unsigned char> bytes(size);
    img.setDataBuffer(bytes.data(), size);
    EXPECT_EQ(img.data(), bytes.data());
    EXPECT_EQ(img.randomNonce(), bytes.data());
    EXPECT_EQ(img.payload(), bytes.data() + 16);
    EXPECT_EQ(img.familyIndex(), -1);
    // Only item families have an item; its authentication area starts right after the 16-byte
    // nonce and the payload.
    if (img.item) {
        EXPECT_EQ(img.item->data(), bytes.data());
        EXPECT_EQ(img.item->fields().auth_dbl->address(), bytes.data() + 16 + payload);
    }
}

TEST(BlobBL2CoreImageTest, DefaultSchemeLayoutPerFamily)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.family);
        auto img = c.make(schemePair("rsa,none", "rsa,none"));
        EXPECT_EQ(img->item == nullptr, c.fixed);
        expectLayout(*img, 16 + c.payload + 0x440, c.payload);
    }
}

TEST(BlobBL2CoreImageTest, ItemFamiliesFollowTheRunScheme)
{
    struct SchemeCase {
        const char *chipset, *device;
        uint64_t dbl;
    };
    // Each ML-DSA half adds 4640 bytes to the 0x440 default area, and dropping RSA from the
    // chipset half removes 512; for belm under none,mldsa-draft1 / rsa,none that is 16 + 0x24BA0 +
    // 0x440 + 4640 - 512 bytes.
    const SchemeCase schemes[] = {
        {"rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x440 + 2 * 4640},
        {"rsa,none", "rsa,mldsa-draft1", 0x440 + 4640},
        {"none,mldsa-draft1", "rsa,none", 0x440 + 4640 - 512},
    };
    for (const SchemeCase& s : schemes) {
        for (const Case& c : cases()) {
            if (c.fixed) continue;
            SCOPED_TRACE(testing::Message() << c.family << " " << s.chipset << " / " << s.device);
            auto img = c.make(schemePair(s.chipset, s.device));
            expectLayout(*img, 16 + c.payload + s.dbl, c.payload);
        }
    }
}

// Each fixed total-area base is the five default certificates, the fixed BL2 core, the trailing
// SHA-256 and the fixed BL2E blob.
TEST(BlobBL2CoreImageTest, FixedSizesAddUpToTheTotalAreaBases)
{
    const KRVScheme rsa = schemePair("rsa,none", "rsa,none");
    const auto base = [](int32_t family) { return image::krvFamily(family).totalArea[0]; };
    // For ardo: 0x2000 + (16 + 0x1F3A0 + 0x440) + 32 + 0x12470 = 0x33C80.
    EXPECT_EQ(0x2000 + image::BlobBL2CoreFamilyArdo(rsa).size() + 32 + 0x12470, base(profile::KRV_FAMILY_ARDO));
    EXPECT_EQ(0x2000 + image::BlobBL2CoreFamilyCorv(rsa).size() + 32 + 0x12470, base(profile::KRV_FAMILY_CORV));
    EXPECT_EQ(0x2000 + image::BlobBL2CoreFamilyDask(rsa).size() + 32 + 0x12470, base(profile::KRV_FAMILY_DASK));
}

TEST(BlobBL2CoreImageTest, AccessorsOfADetachedItemThrow)
{
    image::BlobBL2CoreFamilyBelm img(schemePair("rsa,none", "rsa,none"));
    // Before an attach the item has no bytes, so the address accessors throw instead of returning
    // an address.
    EXPECT_THROW(img.randomNonce(), std::runtime_error);
    EXPECT_THROW(img.payload(), std::runtime_error);
    EXPECT_EQ(img.payloadSize(), 0x24BA0u);  // a count, valid before the attach
}

TEST(BlobBL2CoreImageDeathTest, WrongByteCountEndsTheRun)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.family);
        auto img = c.make(schemePair("rsa,none", "rsa,none"));
        const uint64_t n = img->size() + 1;
        std::vector<unsigned char> bytes(n);
        EXPECT_EXIT(img->setDataBuffer(bytes.data(), n), testing::ExitedWithCode(255),
                    "^ERROR: incorrect size of Data Buffer - " + std::to_string(n) + "\n\n$");
    }
}

TEST(BlobBL2CoreImageDeathTest, FixedFamiliesRefuseOtherSchemes)
{
    struct SchemeCase {
        const char *chipset, *device;
    };
    const SchemeCase schemes[] = {
        {"rsa,mldsa-draft1", "rsa,none"},
        {"rsa,none", "none,mldsa-draft1"},
    };
    for (const Case& c : cases()) {
        if (!c.fixed) continue;
        for (const SchemeCase& s : schemes) {
            SCOPED_TRACE(testing::Message() << c.family << " " << s.chipset << " / " << s.device);
            // The dots in the pattern match any single character, so they cover the marks around
            // chipset and device without escaping them.
            EXPECT_EXIT(c.make(schemePair(s.chipset, s.device)), testing::ExitedWithCode(255),
                        std::string("^ERROR: KRV family ") + c.family +
                            " lays out its BL2 core blob for the schemes \"rsa,none\" .chipset. and \"rsa,none\" "
                            ".device. only, not \"" + s.chipset + "\" and \"" + s.device + "\"\n$");
        }
    }
}

}  // namespace
