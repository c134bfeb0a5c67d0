/*
 * Checks the external start-up parameter images of each KRV family once a byte buffer is attached.
 * It covers where the common header fields and the device-init, chipset-init and DDR-firmware
 * sub-images lie, and the reference BL2E and BL2X sizes. It also covers the total-area sizes
 * written back into the header, the 128-bit feature field, and the runs that end with an error.
 * One table of Case rows, each holding a factory for its family, drives most tests through the
 * common base class. Accessors of the bytes need setDataBuffer first. Fixed families accept only
 * "rsa,none" on both chains, while the others build their layout from the scheme pair.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Endian.h"
#include "image/ExternalStartupParams.h"
#include "support/Offsets.h"
#include "support/Schemes.h"

namespace {

using data::KRVScheme;
using data::parseAuthScheme;

using testsupport::schemePair;

const KRVScheme kRsa{};  // "rsa,none" on both chains

using Maker = std::function<std::unique_ptr<image::ExternalStartupParamsBase>(const KRVScheme&)>;

template <typename T>
Maker maker()
{
    // Wraps a family's constructor so that families of different types fit one table and are used
    // through ExternalStartupParamsBase.
    return [](const KRVScheme& s) { return std::make_unique<T>(s); };
}

// Layout and reference values of each family under "rsa,none" on both chains.
struct Case {
    const char* family;
    // Set for families whose image has no item of its own (img->item is null); these accept only
    // the default schemes.
    bool fixed;
    Maker make;
    uint64_t size;
    int64_t deviceInitAt;  // offsets in the block; -1: outside it
    uint64_t deviceInitSize;
    int64_t chipsetInitAt;
    uint64_t chipsetInitSize;
    int64_t ddrFwAt;
    uint64_t ddrFwSize;
    // BL2E blob sizes under the full scheme and under the run's scheme, read back through
    // bl2eBlobSizeFull and bl2eBlobSize.
    uint32_t bl2eFull, bl2e;
    // The four allowed BL2E payload sizes, read back through bl2ePayloadSize(0..3).
    std::array<uint32_t, 4> allowed;
    uint32_t bl2x, bl2xPayload;
    // Expected little-endian words at 0x30..0x3C after updateTotalAreaSizes; entry 0 is also
    // expected at 0x40, and szBl2 at 0x44.
    std::array<uint32_t, 4> totalArea;
    uint32_t szBl2;
};

constexpr std::array<uint32_t, 4> kAllowed16 = {0x10000, 0x20000, 0x40000, 0x100000};
constexpr std::array<uint32_t, 4> kAllowed18 = {0x18000, 0x20000, 0x40000, 0x100000};

// Builds a total-area row from its first entry and three steps, which are the allowed payload
// sizes minus the first. For kAllowed16 the steps are 0x10000, 0x30000 and 0xF0000, so
// plus(0x51C70, ...) gives {0x51C70, 0x61C70, 0x81C70, 0x141C70}.
std::array<uint32_t, 4> plus(uint32_t x, uint32_t a, uint32_t b, uint32_t c) { return {x, x + a, x + b, x + c}; }

const std::vector<Case>& cases()
{
    using namespace image;
    // The function-local static builds the table once, on first call, and every test reads the
    // same rows. The fixed families spell out the same steps as plus(): ardo's entries rise from
    // 0x1DFF0 + 0x33C80 by 0x10000, 0x30000 and 0xF0000. gral's ddrFwAt of -1 means its
    // DDR-firmware data is not in the attached buffer.
    static const std::vector<Case> all = {
        {"ardo", true, maker<ExternalStartupParamsFamilyArdo>(), 0x1DFF0, 0x580, 0x7000, 0x7940, 0x1240, 0x8B80,
         0x15240, 0x12470, 0x12470, kAllowed16, 0x10470, 0x10000,
         {0x1DFF0 + 0x33C80, 0x1DFF0 + 0x43C80, 0x1DFF0 + 0x63C80, 0x1DFF0 + 0x123C80}, 0x1F7F0},
        // belm counts ardo's block and BL2 core: its entry 0 equals ardo's.
        {"belm", false, maker<ExternalStartupParamsFamilyBelm>(), 0x27F0, 0x580, 0x1000, 0x1940, 0xA40, 0x2380, 0x240,
         0x148B0, 0x12470, kAllowed16, 0x10470, 0x10000, plus(0x51C70, 0x10000, 0x30000, 0xF0000), 0x24FF0},
        {"corv", true, maker<ExternalStartupParamsFamilyCorv>(), 0x3DFF0, 0x580, 0x7000, 0x7940, 0x2240, 0x9B80,
         0x34240, 0x12470, 0x12470, kAllowed16, 0x10470, 0x10000,
         {0x3DFF0 + 0x37C80, 0x3DFF0 + 0x47C80, 0x3DFF0 + 0x67C80, 0x3DFF0 + 0x127C80}, 0x237F0},
        {"dask", true, maker<ExternalStartupParamsFamilyDask>(), 0x37F0, 0x580, 0x2000, 0x2940, 0xA40, 0x3380, 0x240,
         0x12470, 0x12470, kAllowed16, 0x10470, 0x10000,
         {0x37F0 + 0x41480, 0x37F0 + 0x51480, 0x37F0 + 0x71480, 0x37F0 + 0x131480}, 0x2CFF0},
        // fenn: four certificates (0x1900), the block, BL2 core 0x20FF0, checksum, BL2E 0x12470.
        {"fenn", false, maker<ExternalStartupParamsFamilyFenn>(), 0x27F0, 0x580, 0x1000, 0x1940, 0xA40, 0x2380, 0x240,
         0x148B0, 0x12470, kAllowed16, 0x10470, 0x10000, plus(0x37570, 0x10000, 0x30000, 0xF0000), 0x20FF0},
        // elvo: five certificates (0x2000), the block, BL2 core 0x2CFF0, checksum, BL2E 0x1A470.
        {"elvo", false, maker<ExternalStartupParamsFamilyElvo>(), 0x37F0, 0x580, 0x2000, 0x2940, 0xA40, 0x3380, 0x240,
         0x1C8B0, 0x1A470, kAllowed18, 0x18470, 0x18000, plus(0x4CC70, 0x8000, 0x28000, 0xE8000), 0x2CFF0},
        // gral: BL2E under the full scheme + 0x42800.
        {"gral", false, maker<ExternalStartupParamsFamilyGral>(), 0x2FF0, 0x580, 0x1C00, 0x2360, 0xA40, -1, 0x240,
         0x1C8B0, 0x1A470, kAllowed18, 0x18470, 0x18000, plus(0x1C8B0 + 0x42800, 0x8000, 0x28000, 0xE8000), 0x31BB0},
    };
    return all;
}

using testsupport::offsetIn;

TEST(ExternalStartupParamsImageTest, DefaultSchemeLayoutPerFamily)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.family);
        auto img = c.make(kRsa);
        // Fixed families have no item and the others own one, so a null item matches the fixed
        // flag exactly.
        EXPECT_EQ(img->item == nullptr, c.fixed);
        ASSERT_EQ(img->size(), c.size);
        std::vector<unsigned char> bytes(c.size);
        // Attaching exactly size() bytes binds every accessor below to views inside this vector.
        img->setDataBuffer(bytes.data(), bytes.size());
        EXPECT_EQ(img->data(), bytes.data());
        // Construction alone sets no family index.
        EXPECT_EQ(img->familyIndex(), -1);

        // The header fields sit at the same offsets in every family, so one set of expected values
        // serves all rows.
        EXPECT_EQ(offsetIn(img->cmnHdr(), bytes), 0x00);
        EXPECT_EQ(offsetIn(img->protFpk(), bytes), 0x20);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(offsetIn(img->sizesTotalArea(i), bytes), 0x30 + 4 * i);
        EXPECT_EQ(offsetIn(img->szTotalArea(), bytes), 0x40);
        EXPECT_EQ(offsetIn(img->szBl2(), bytes), 0x44);
        EXPECT_EQ(offsetIn(img->szminDefaultAreas(), bytes), 0x48);

        // offsetIn yields -1 for a pointer outside the vector, which is how gral's outside
        // DDR-firmware data is expected.
        EXPECT_EQ(offsetIn(img->deviceInitParams().data(), bytes), c.deviceInitAt);
        EXPECT_EQ(img->deviceInitParams().size(), c.deviceInitSize);
        EXPECT_EQ(offsetIn(img->chipsetInitParams().data(), bytes), c.chipsetInitAt);
        EXPECT_EQ(img->chipsetInitParams().size(), c.chipsetInitSize);
        EXPECT_EQ(offsetIn(img->ddrFwData().data(), bytes), c.ddrFwAt);
        EXPECT_EQ(img->ddrFwData().size(), c.ddrFwSize);

        // The device level-2 certificate the driver fills is the one over "dv_lvl2_cert".
        const auto cert = img->deviceLvl2Cert();
        ASSERT_NE(cert, nullptr);
        // Every family places this 0x500-byte certificate at 0x80 and gives it the device chain's
        // scheme.
        EXPECT_EQ(offsetIn(cert->address(), bytes), 0x80);
        EXPECT_EQ(cert->size(), 0x500u);
        EXPECT_EQ(cert->scheme(), parseAuthScheme("rsa,none"));
    }
}

TEST(ExternalStartupParamsImageTest, ReferenceSizesPerFamily)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.family);
        auto img = c.make(kRsa);
        // These sizes come from the scheme alone, so no buffer is attached first.
        EXPECT_EQ(img->bl2eBlobSizeFull(), c.bl2eFull);
        EXPECT_EQ(img->bl2eBlobSize(), c.bl2e);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(img->bl2ePayloadSize(i), c.allowed[i]) << i;
        EXPECT_EQ(img->bl2xBlobSize(), c.bl2x);
        EXPECT_EQ(img->bl2xPayloadSize(), c.bl2xPayload);
    }
}

TEST(ExternalStartupParamsImageTest, ItemFamiliesFollowTheRunScheme)
{
    struct SchemeCase {
        const char* family;
        const char *chipset, *device;
        uint64_t size;
        uint32_t bl2eFull, bl2e, bl2x;
    };
    const Maker belm = maker<image::ExternalStartupParamsFamilyBelm>();
    const Maker gral = maker<image::ExternalStartupParamsFamilyGral>();
    // Each chain that carries mldsa-draft1 adds 4640 bytes to BL2E and BL2X. With both chains BL2E
    // reaches the full size: 0x12470 + 2 * 4640 = 0x148B0 for belm and 0x1A470 + 2 * 4640 =
    // 0x1C8B0 for gral. The full size is the same for every pair.
    const SchemeCase schemes[] = {
        {"belm", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x6890, 0x148B0, 0x148B0, 0x10470 + 2 * 4640},
        {"gral", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x5E50, 0x1C8B0, 0x1C8B0, 0x18470 + 2 * 4640},
        {"gral", "rsa,none", "rsa,mldsa-draft1", 0x4D50, 0x1C8B0, 0x1A470 + 4640, 0x18470 + 4640},
        {"gral", "rsa,mldsa-draft1", "rsa,none", 0x44F0, 0x1C8B0, 0x1A470 + 4640, 0x18470 + 4640},
        {"belm", "none,mldsa-draft1", "rsa,none", 0x27F0 + 2 * 4128, 0x148B0, 0x12470 + 4640 - 512, 0x10470 + 4640 - 512},
    };
    for (const SchemeCase& s : schemes) {
        SCOPED_TRACE(testing::Message() << s.family << " " << s.chipset << " / " << s.device);
        // Only belm and gral appear here, so the family name picks between the two factories.
        auto img = (std::string(s.family) == "belm" ? belm : gral)(schemePair(s.chipset, s.device));
        EXPECT_EQ(img->size(), s.size);
        EXPECT_EQ(img->bl2eBlobSizeFull(), s.bl2eFull);
        EXPECT_EQ(img->bl2eBlobSize(), s.bl2e);
        EXPECT_EQ(img->bl2xBlobSize(), s.bl2x);
        std::vector<unsigned char> bytes(img->size());
        img->setDataBuffer(bytes.data(), bytes.size());
        // The device certificate follows the device half of the pair, and the chipset-init item
        // follows the chipset half.
        EXPECT_EQ(img->deviceLvl2Cert()->scheme(), parseAuthScheme(s.device));
        EXPECT_EQ(img->chipsetInitParams().item->scheme(), parseAuthScheme(s.chipset));
    }
}

TEST(ExternalStartupParamsImageTest, TotalAreaSizesPerFamily)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.family);
        auto img = c.make(kRsa);
        std::vector<unsigned char> bytes(img->size());
        img->setDataBuffer(bytes.data(), bytes.size());
        // updateTotalAreaSizes writes into the attached buffer, so the words are read straight
        // from the vector.
        img->updateTotalAreaSizes();
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(data::loadLE32(&bytes[0x30 + 4 * i]), c.totalArea[i]) << i;
        EXPECT_EQ(data::loadLE32(&bytes[0x40]), c.totalArea[0]);
        EXPECT_EQ(data::loadLE32(&bytes[0x44]), c.szBl2);
        // szminDefaultAreas stays zero in every family.
        EXPECT_EQ(data::loadLE32(&bytes[0x48]), 0u);
    }
}

TEST(ExternalStartupParamsImageTest, GralTotalAreaDoesNotDependOnTheScheme)
{
    image::ExternalStartupParamsFamilyGral img(schemePair("rsa,mldsa-draft1", "rsa,none"));
    std::vector<unsigned char> bytes(img.size());
    img.setDataBuffer(bytes.data(), bytes.size());
    img.updateTotalAreaSizes();
    // gral's first total-area entry is its full BL2E size plus 0x42800, with nothing taken from
    // the run's scheme.
    const uint32_t x = 0x1C8B0 + 0x42800;
    EXPECT_EQ(img.sizesTotalArea(0)->get(), x);
    EXPECT_EQ(img.sizesTotalArea(3)->get(), x + 0xE8000);
    // Under the default pair szBl2 is 0x31BB0 = 16 + 0x31760 + 0x440 (see the gral row), and the
    // mldsa-draft1 chipset chain adds 4640.
    EXPECT_EQ(img.szBl2()->get(), 16u + 0x31760 + 0x440 + 4640);  // the BL2 core follows the scheme
}

TEST(ExternalStartupParamsImageTest, FeatureBitsAccumulate)
{
    for (const Maker& make : {maker<image::ExternalStartupParamsFamilyArdo>(), maker<image::ExternalStartupParamsFamilyGral>()}) {
        auto img = make(kRsa);
        std::vector<unsigned char> bytes(img->size());
        img->setDataBuffer(bytes.data(), bytes.size());
        // The 16-byte field at 0x10..0x1F holds bit n at bit n % 8 of byte 0x10 + n / 8. Bit 127
        // is 0x80 in byte 0x1F, bit 126 adds 0x40 there, and bit 1 is 0x02 in byte 0x10.
        // setFeatureBit127 returns the field's start.
        EXPECT_EQ(img->setFeatureBit127(), bytes.data() + 0x10);
        EXPECT_EQ(bytes[0x1F], 0x80);
        for (int i = 0x10; i < 0x1F; ++i) EXPECT_EQ(bytes[i], 0) << i;
        img->setFeatureBit126();
        EXPECT_EQ(bytes[0x1F], 0xC0);
        img->setFeatureBit1();
        EXPECT_EQ(bytes[0x10], 0x02);
        // Setting a bit twice leaves it set, so the setters only add bits and clear none.
        img->setFeatureBit0();
        img->setFeatureBit0();
        EXPECT_EQ(bytes[0x10], 0x03);
        EXPECT_EQ(bytes[0x0F], 0);  // nothing outside the field
        EXPECT_EQ(bytes[0x20], 0);
    }
}

TEST(ExternalStartupParamsImageTest, GralKeepsItsDDRFirmwareOutsideTheBlock)
{
    image::ExternalStartupParamsFamilyGral img(kRsa);
    // Filling the attached bytes with 0xEE shows that the DDR-firmware buffer is separate storage,
    // because it still reads zero.
    std::vector<unsigned char> bytes(img.size(), 0xEE);
    img.setDataBuffer(bytes.data(), bytes.size());
    ASSERT_NE(img.ddrFwItem, nullptr);
    EXPECT_EQ(img.ddrFwBuffer.size(), 0x240u);
    EXPECT_EQ(img.ddrFwItem->data(), img.ddrFwBuffer.data());
    EXPECT_EQ(img.ddrFwData().data(), img.ddrFwBuffer.data());
    // The DDR-firmware data reports a payload size of zero; its 0x240 bytes are all structure.
    EXPECT_EQ(img.ddrFwData().payloadSize(), 0u);
    for (size_t i = 0; i < img.ddrFwBuffer.size(); ++i) ASSERT_EQ(img.ddrFwBuffer.data()[i], 0) << i;
    // The block holds the 0x20-byte padding where the sub-image would be, then the trailer.
    EXPECT_EQ(img.item->fields().padding->data(), bytes.data() + 0x2DA0);
    // The trailer starts right after the 0x20-byte padding: 0x2DA0 + 0x20 = 0x2DC0.
    EXPECT_EQ(img.item->fields().auth_sgl->address(), bytes.data() + 0x2DC0);
}

TEST(ExternalStartupParamsImageTest, AccessorsBeforeTheAttachThrow)
{
    for (const Maker& make : {maker<image::ExternalStartupParamsFamilyDask>(), maker<image::ExternalStartupParamsFamilyBelm>()}) {
        auto img = make(kRsa);
        // Each accessor of the attached bytes throws std::runtime_error until setDataBuffer has
        // been called.
        EXPECT_THROW(img->cmnHdr(), std::runtime_error);
        EXPECT_THROW(img->setFeatureBit0(), std::runtime_error);
        EXPECT_THROW(img->sizesTotalArea(0), std::runtime_error);
    }
    image::ExternalStartupParamsFamilyDask dask(kRsa);
    EXPECT_THROW(dask.dvLvl2CertData(), std::runtime_error);
    std::vector<unsigned char> bytes(dask.size());
    dask.setDataBuffer(bytes.data(), bytes.size());
    // After attaching, dvLvl2CertData points at the certificate's offset 0x80.
    EXPECT_EQ(dask.dvLvl2CertData(), bytes.data() + 0x80);
}

TEST(ExternalStartupParamsImageDeathTest, TotalAreaIndexOutOfRange)
{
    image::ExternalStartupParamsFamilyBelm img(kRsa);
    std::vector<unsigned char> bytes(img.size());
    img.setDataBuffer(bytes.data(), bytes.size());
    // Valid indexes are 0 to 3; any other ends the process with status 255 and the single line the
    // anchored regex allows.
    EXPECT_EXIT(img.sizesTotalArea(4), testing::ExitedWithCode(255), "^ERROR: invalid idx: 4\n$");
    EXPECT_EXIT(img.sizesTotalArea(-1), testing::ExitedWithCode(255), "^ERROR: invalid idx: -1\n$");
}

TEST(ExternalStartupParamsImageDeathTest, WrongByteCountEndsTheRun)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.family);
        auto img = c.make(kRsa);
        // One byte short of size() is enough to be refused; the message ends with two newlines.
        const uint64_t n = img->size() - 1;
        std::vector<unsigned char> bytes(n);
        EXPECT_EXIT(img->setDataBuffer(bytes.data(), n), testing::ExitedWithCode(255),
                    "^ERROR: incorrect size of Data Buffer - " + std::to_string(n) + "\n\n$");
    }
}

TEST(ExternalStartupParamsImageDeathTest, GralRefusesPairsWithoutPadding)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"none,mldsa-draft1", "rsa,none"}, {"rsa,mldsa-draft1", "none,mldsa-draft1"}};
    for (const auto& [chipset, device] : pairs) {
        SCOPED_TRACE(testing::Message() << chipset << " / " << device);
        // In the regex, each '.' around chipset and device matches any single character; the run
        // ends at construction, before any buffer is attached.
        EXPECT_EXIT(image::ExternalStartupParamsFamilyGral(schemePair(chipset, device)), testing::ExitedWithCode(255),
                    std::string("^ERROR: KRV family gral has no layout of its external start-up parameters for the "
                                "schemes \"") + chipset + "\" .chipset. and \"" + device + "\" .device.\n$");
    }
}

TEST(ExternalStartupParamsImageDeathTest, FixedFamiliesRefuseOtherSchemes)
{
    for (const Case& c : cases()) {
        if (!c.fixed) continue;
        SCOPED_TRACE(c.family);
        // The refusal names the family, then the only pair it accepts, then the pair it was given.
        EXPECT_EXIT(c.make(schemePair("rsa,none", "rsa,mldsa-draft1")), testing::ExitedWithCode(255),
                    std::string("^ERROR: KRV family ") + c.family +
                        " lays out its external start-up parameters for the schemes \"rsa,none\" .chipset. and "
                        "\"rsa,none\" .device. only, not \"rsa,none\" and \"rsa,mldsa-draft1\"\n$");
    }
}

}  // namespace
