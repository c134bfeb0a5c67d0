/*
 * Tests the device-init, chipset-init and DDR sub-image classes of seven chip families. It checks
 * their sizes and payload sizes, where the nonce, payload and signature area fall once a byte
 * buffer is attached, and how each constructor reacts to other authentication schemes. A static
 * table holds each family's factory functions, and a second table holds the expected sizes in the
 * same order, so every test pairs the two by index. Families flagged fixed build sub-images with
 * no item object and take only the "rsa,none" chipset scheme; the others build an item and size
 * themselves from the scheme. Failure cases expect either a thrown runtime_error or a process exit
 * with code 255 and an exact message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/AuthScheme.h"
#include "data/ItemChipsetInitParams.h"
#include "data/ItemDDRFwData.h"
#include "data/ItemDeviceInitParams.h"
#include "image/ChipsetInitParams.h"
#include "image/DDRFwData.h"
#include "image/DeviceInitParams.h"

namespace {

using data::AuthScheme;
using data::parseAuthScheme;

// Factories of one family. The name is used only in failure traces. fixed must be true exactly
// when the family's sub-images have a null item. The chipset-init and DDR makers take the scheme
// because their sizes depend on it, while device init takes none.
struct FamilyMakers {
    const char* family;
    bool fixed;
    std::function<std::unique_ptr<image::DeviceInitParamsBase>()> dev;
    std::function<std::unique_ptr<image::ChipsetInitParamsBase>(const AuthScheme&)> cip;
    std::function<std::unique_ptr<image::DDRFwDataBase>(const AuthScheme&)> ddr;
};

// Wraps three unrelated concrete classes in capture-free lambdas so that every family fits the
// same FamilyMakers element type. D is default-constructed, while C and R are constructed from the
// scheme passed in at call time.
template <typename D, typename C, typename R>
FamilyMakers makers(const char* family, bool fixed)
{
    return {family, fixed, [] { return std::make_unique<D>(); },
            [](const AuthScheme& s) { return std::make_unique<C>(s); },
            [](const AuthScheme& s) { return std::make_unique<R>(s); }};
}

// Function-local static, built on the first call and shared by every test. Its order must match
// kSizes row by row. The tests also reach the fixed families by indices 0, 2 and 3 and the item
// families by 1, 4, 5 and 6, so inserting or reordering an entry shifts all of them.
const std::vector<FamilyMakers>& families()
{
    using namespace image;
    static const std::vector<FamilyMakers> all = {
        makers<DeviceInitParamsFamilyArdo, ChipsetInitParamsFamilyArdo, DDRFwDataFamilyArdo>("ardo", true),
        makers<DeviceInitParamsFamilyBelm, ChipsetInitParamsFamilyBelm, DDRFwDataFamilyBelm>("belm", false),
        makers<DeviceInitParamsFamilyCorv, ChipsetInitParamsFamilyCorv, DDRFwDataFamilyCorv>("corv", true),
        makers<DeviceInitParamsFamilyDask, ChipsetInitParamsFamilyDask, DDRFwDataFamilyDask>("dask", true),
        makers<DeviceInitParamsFamilyFenn, ChipsetInitParamsFamilyFenn, DDRFwDataFamilyFenn>("fenn", false),
        makers<DeviceInitParamsFamilyElvo, ChipsetInitParamsFamilyElvo, DDRFwDataFamilyElvo>("elvo", false),
        makers<DeviceInitParamsFamilyGral, ChipsetInitParamsFamilyGral, DDRFwDataFamilyGral>("gral", false),
    };
    return all;
}

// Sizes under "rsa,none" for the chipset half.
struct Sizes {
    // Total and payload sizes of each sub-image. Device init has no separate payload size because
    // its payload is the whole image. In every row the frame around the payload is 0x240 = 576
    // bytes: for example, ardo's chipset init is 0x1240 - 0x1000. That is 16 nonce bytes plus 560,
    // the 16 + 16 + 16 + 512 of the item test below without its ML-DSA area.
    uint64_t dev, cip, cipPayload, ddr, ddrPayload;
};
// One row per family in families() order. The item families carry a 0x800 chipset-init payload and
// an empty DDR payload, so their DDR image is only the 0x240-byte frame.
const Sizes kSizes[] = {
    {0x7000, 0x1240, 0x1000, 0x15240, 0x15000},  // ardo
    {0x1000, 0xA40, 0x800, 0x240, 0},            // belm
    {0x7000, 0x2240, 0x2000, 0x34240, 0x34000},  // corv
    {0x2000, 0xA40, 0x800, 0x240, 0},            // dask
    {0x1000, 0xA40, 0x800, 0x240, 0},            // fenn
    {0x2000, 0xA40, 0x800, 0x240, 0},            // elvo
    {0x1C00, 0xA40, 0x800, 0x240, 0},            // gral
};

// Checks a signed sub-image before and after attaching a zeroed buffer of exactly its size. There
// is no data pointer until a buffer is attached. After that, the nonce is at offset 0 and the
// payload at 16. For item-backed images, the item views the same bytes and its signature area
// starts right after the payload. Example: belm's chipset init has a 0x800-byte payload, so its
// signature area is expected at 16 + 0x800 = 0x810.
template <typename Img>
void expectSignedSubImage(Img& img, uint64_t size, uint64_t payload)
{
    EXPECT_EQ(img.size(), size);
    EXPECT_EQ(img.payloadSize(), payload);
    EXPECT_EQ(img.data(), nullptr);
    // The count must equal size exactly; the death test below shows that any other count ends the
    // process.
    std::vector<unsigned char> bytes(size);
    img.setDataBuffer(bytes.data(), size);
    EXPECT_EQ(img.data(), bytes.data());
    EXPECT_EQ(img.randomNonce(), bytes.data());
    EXPECT_EQ(img.payload(), bytes.data() + 16);
    EXPECT_EQ(img.familyIndex(), -1);
    if (img.item) {  // the item lies over the same bytes
        EXPECT_EQ(img.item->data(), bytes.data());
        EXPECT_EQ(img.item->fields().auth_sgl->address(), bytes.data() + 16 + payload);
    }
}

// Walks every family under "rsa,none" and checks all three sub-images against the kSizes row with
// the same index.
TEST(SubImageTest, SizesAndAddressesPerFamily)
{
    const AuthScheme rsa = parseAuthScheme("rsa,none");
    for (size_t i = 0; i < families().size(); ++i) {
        const auto& f = families()[i];
        const Sizes& s = kSizes[i];
        SCOPED_TRACE(f.family);

        auto dev = f.dev();
        // Compares item being null against the family's fixed flag, so a family whose kind changes
        // fails here first.
        EXPECT_EQ(dev->item == nullptr, f.fixed);
        EXPECT_EQ(dev->size(), s.dev);
        // Device-init images have no nonce or trailer, so their payload size equals their size and
        // the payload starts at the buffer's first byte.
        EXPECT_EQ(dev->payloadSize(), s.dev);
        std::vector<unsigned char> bytes(s.dev);
        dev->setDataBuffer(bytes.data(), bytes.size());
        EXPECT_EQ(dev->payload(), bytes.data());

        auto cip = f.cip(rsa);
        EXPECT_EQ(cip->item == nullptr, f.fixed);
        expectSignedSubImage(*cip, s.cip, s.cipPayload);

        auto ddr = f.ddr(rsa);
        EXPECT_EQ(ddr->item == nullptr, f.fixed);
        expectSignedSubImage(*ddr, s.ddr, s.ddrPayload);
    }
}

// The fixed layouts are the item layouts under "rsa,none" of the families' size records.
TEST(SubImageTest, FixedLayoutsEqualTheItemLayoutsOfTheirRecords)
{
    // Fixed families only: builds the item classes directly from the table's payload sizes and
    // expects the same totals. This ties the fixed sizes to the item layout, so neither can change
    // alone.
    const AuthScheme rsa = parseAuthScheme("rsa,none");
    for (size_t i : {0u, 2u, 3u}) {
        const Sizes& s = kSizes[i];
        SCOPED_TRACE(families()[i].family);
        EXPECT_EQ(data::ItemDeviceInitParams(s.dev).size(), s.dev);
        EXPECT_EQ(data::ItemChipsetInitParams(rsa, s.cipPayload).size(), s.cip);
        EXPECT_EQ(data::ItemDDRFwData(rsa, s.ddrPayload).size(), s.ddr);
    }
}

// For the four item families, the chipset-init and DDR sizes follow the scheme: 16 nonce bytes,
// the payload, then a trailer whose length each case gives. Example: under "rsa,mldsa-draft1" the
// trailer is 16+16+16+512+4640 = 5200, so chipset init is 16 + 0x800 + 5200 = 7264 bytes and DDR
// is 16 + 5200 = 5216. Dropping the RSA half removes the 512.
TEST(SubImageTest, ItemFamiliesFollowTheChipsetScheme)
{
    struct Case {
        const char* scheme;
        uint64_t trailer;
    };
    const Case cases[] = {
        {"rsa,mldsa-draft1", 16 + 16 + 16 + 512 + 4640},
        {"none,mldsa-draft1", 16 + 16 + 16 + 4640},
    };
    for (const Case& c : cases) {
        for (size_t i : {1u, 4u, 5u, 6u}) {
            SCOPED_TRACE(testing::Message() << families()[i].family << " " << c.scheme);
            auto cip = families()[i].cip(parseAuthScheme(c.scheme));
            expectSignedSubImage(*cip, 16 + 0x800 + c.trailer, 0x800);
            auto ddr = families()[i].ddr(parseAuthScheme(c.scheme));
            expectSignedSubImage(*ddr, 16 + c.trailer, 0);
        }
    }
}

// A gral chipset-init object with no buffer attached throws runtime_error from its accessors. The
// first check catches the exception to compare its text and rethrows it, so that EXPECT_THROW
// still sees it.
TEST(SubImageTest, AccessorsOfADetachedItemThrow)
{
    image::ChipsetInitParamsFamilyGral cip(parseAuthScheme("rsa,none"));
    EXPECT_THROW(
        {
            try {
                cip.randomNonce();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ERROR: nullptr");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_THROW(cip.payload(), std::runtime_error);
    image::DeviceInitParamsFamilyBelm dev;
    EXPECT_THROW(dev.payload(), std::runtime_error);
}

// A byte count other than the image size ends the process with exit code 255 and prints the count
// in decimal. 0x241 is one byte over belm's 0x240-byte DDR image and prints 577; 0x200 against
// dask's 0x2000-byte device image prints 512.
TEST(SubImageDeathTest, WrongByteCountEndsTheRun)
{
    image::DDRFwDataFamilyBelm ddr(parseAuthScheme("rsa,none"));
    std::vector<unsigned char> bytes(0x241);
    EXPECT_EXIT(ddr.setDataBuffer(bytes.data(), 0x241), testing::ExitedWithCode(255),
                "^ERROR: incorrect size of Data Buffer - 577\n\n$");
    image::DeviceInitParamsFamilyDask dev;
    EXPECT_EXIT(dev.setDataBuffer(bytes.data(), 0x200), testing::ExitedWithCode(255),
                "^ERROR: incorrect size of Data Buffer - 512\n\n$");
}

// The fixed families ardo, corv and dask refuse every chipset scheme but "rsa,none" at
// construction. Chipset init under the hybrid scheme and DDR under the ML-DSA-only scheme each
// exit with 255, and the message names the family, the part and the refused scheme.
TEST(SubImageDeathTest, FixedFamiliesRefuseOtherChipsetSchemes)
{
    const AuthScheme pqc = parseAuthScheme("rsa,mldsa-draft1");
    for (size_t i : {0u, 2u, 3u}) {
        const auto& f = families()[i];
        SCOPED_TRACE(f.family);
        const std::string family = f.family;
        EXPECT_EXIT(f.cip(pqc), testing::ExitedWithCode(255),
                    "^ERROR: KRV family " + family +
                        " lays out its chipset-init parameters for the chipset scheme \"rsa,none\" only, "
                        "not \"rsa,mldsa-draft1\"\n$");
        EXPECT_EXIT(f.ddr(parseAuthScheme("none,mldsa-draft1")), testing::ExitedWithCode(255),
                    "^ERROR: KRV family " + family +
                        " lays out its DDR firmware and data for the chipset scheme \"rsa,none\" only, "
                        "not \"none,mldsa-draft1\"\n$");
    }
}

}  // namespace
