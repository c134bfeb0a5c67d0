/*
 * Covers the KRV external startup-parameters block for each family and scheme pair. The item from
 * make() holds, among other fields, a level-2 device certificate, device-init parameters,
 * chipset-init parameters, DDR firmware data, a padding run and a single trailer at the end. The
 * device half of the pair drives the certificate and the trailer, and the chipset half drives the
 * init and DDR items. For gral the DDR firmware stays in the list but is not laid out, and the
 * padding varies by pair so that the bytes before the BL2 core payload align. Layout is done
 * before attach, and adjustLayout throws on an attached item.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/ItemKRVExternalStartupParams.h"
#include "image/profile/KRVFamily.h"
#include "support/Schemes.h"

namespace {

using data::ItemKRVExternalStartupParams;
using data::ItemKRVExternalStartupParamsBase;
using data::KRVScheme;
using data::parseAuthScheme;

using testsupport::schemePair;

using Maker = std::function<std::shared_ptr<ItemKRVExternalStartupParamsBase>(const KRVScheme&)>;

// Adapts make() for family F to a base-class factory, so the tables can pick a family by name.
template <typename F>
Maker maker()
{
    return [](const KRVScheme& s) { return ItemKRVExternalStartupParams<F>::make(s); };
}

// Any name other than the four checked here falls through to gral.
Maker makerOf(const std::string& family)
{
    using namespace profile;
    if (family == "ardo") return maker<KRVFamilyArdo>();
    if (family == "belm") return maker<KRVFamilyBelm>();
    if (family == "fenn") return maker<KRVFamilyFenn>();
    if (family == "elvo") return maker<KRVFamilyElvo>();
    return maker<KRVFamilyGral>();
}

// Offset of an item within the buffer, or -1 when the item has no address because it was not laid
// out.
int64_t offsetOf(const data::ItemBase& item, const unsigned char* base)
{
    return item.address() == nullptr ? -1 : item.address() - base;
}

TEST(ItemKRVExternalStartupParamsTest, SizesPerFamilyAndSchemePair)
{
    struct Case {
        const char* family;
        const char *chipset, *device;
        uint64_t size;
        uint64_t padding;
    };
    // Gral is the only family with nonzero padding, and its padding depends on the pair (0x20,
    // 0x120, 0x300, or 0 for the full pair). For belm under rsa/rsa, the DDR data at 0x2380 plus
    // its 0x240 bytes plus the 0x230 trailer gives 0x27F0.
    const Case cases[] = {
        {"ardo", "rsa,none", "rsa,none", 0x1DFF0, 0},
        {"belm", "rsa,none", "rsa,none", 0x27F0, 0},
        {"fenn", "rsa,none", "rsa,none", 0x27F0, 0},
        {"elvo", "rsa,none", "rsa,none", 0x37F0, 0},
        {"gral", "rsa,none", "rsa,none", 0x2FF0, 0x20},
        {"ardo", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x22090, 0},
        {"belm", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x6890, 0},
        {"fenn", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x6890, 0},
        {"elvo", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x7890, 0},
        {"gral", "rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x5E50, 0},
        {"gral", "rsa,none", "rsa,mldsa-draft1", 0x4D50, 0x120},
        {"gral", "rsa,mldsa-draft1", "rsa,none", 0x44F0, 0x300},
        // 0x80 + 0xB10 (certificate) + 0x1000 + 0x3C0 + 0xA40 + 0x240 + 0x1250 (trailer)
        {"belm", "rsa,none", "none,mldsa-draft1", 0x3E20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.chipset << " / " << c.device);
        auto item = makerOf(c.family)(schemePair(c.chipset, c.device));
        EXPECT_EQ(item->size(), c.size);
        EXPECT_EQ(item->fields().padding->count(), c.padding);
        // Padding counts as present in every family's list, even when its count is zero.
        EXPECT_EQ(item->field("padding").present, true);
    }
}

TEST(ItemKRVExternalStartupParamsTest, FieldOffsetsUnderTheDefaultScheme)
{
    struct Case {
        const char* family;
        int64_t deviceInit, chipsetInit, ddrFw;  // -1: not laid out
    };
    // For belm, device-init sits at 0x580, after the 0x80-byte header and the 0x500-byte
    // certificate. Chipset-init follows at 0x580 + 0x1000 + 0x3C0 = 0x1940, and the DDR data at
    // 0x1940 + 0xA40 = 0x2380. Gral's chipset-init starts at 0x2360, and no DDR data follows it.
    const Case cases[] = {
        {"ardo", 0x580, 0x7940, 0x8B80},
        {"belm", 0x580, 0x1940, 0x2380},
        {"fenn", 0x580, 0x1940, 0x2380},
        {"elvo", 0x580, 0x2940, 0x3380},
        {"gral", 0x580, 0x2360, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        auto item = makerOf(c.family)(schemePair("rsa,none", "rsa,none"));
        std::vector<unsigned char> bytes(item->size());
        ASSERT_TRUE(item->attach(bytes.data(), bytes.size()));
        const unsigned char* b = bytes.data();
        const auto& f = item->fields();
        EXPECT_EQ(offsetOf(*f.cmn_hdr, b), 0x00);
        EXPECT_EQ(offsetOf(*f.feature_flags, b), 0x10);
        EXPECT_EQ(offsetOf(*f.prot_fpk, b), 0x20);
        EXPECT_EQ(offsetOf(*f.sizes_krv_total_area_d, b), 0x30);
        // The 4-byte size fields sit 4 bytes apart from 0x40, right after this 16-byte block.
        EXPECT_EQ(f.sizes_krv_total_area_d->size(), 16u);
        EXPECT_EQ(offsetOf(*f.sz_krv_total_area, b), 0x40);
        EXPECT_EQ(offsetOf(*f.sz_bl2, b), 0x44);
        EXPECT_EQ(offsetOf(*f.szmin_default_areas, b), 0x48);
        EXPECT_EQ(offsetOf(*f.rsvd_1, b), 0x4C);
        EXPECT_EQ(offsetOf(*f.dv_lvl2_cert, b), 0x80);
        EXPECT_EQ(f.dv_lvl2_cert->size(), 0x500u);
        EXPECT_EQ(offsetOf(*f.device_init_params, b), c.deviceInit);
        EXPECT_EQ(offsetOf(*f.chipset_init_params, b), c.chipsetInit);
        EXPECT_EQ(offsetOf(*f.ddr_fwdata, b), c.ddrFw);
        // The trailer closes the block.
        EXPECT_EQ(offsetOf(*f.auth_sgl, b), static_cast<int64_t>(bytes.size() - 0x230));
        EXPECT_EQ(f.auth_sgl->scheme(), parseAuthScheme("rsa,none"));
    }
}

TEST(ItemKRVExternalStartupParamsTest, HalvesGoToTheirSubItems)
{
    // A mixed pair shows which half each sub-item takes: the device half goes to the certificate
    // and the trailer, and the chipset half to the chipset-init and DDR items.
    auto item = ItemKRVExternalStartupParams<profile::KRVFamilyBelm>::make(schemePair("rsa,mldsa-draft1", "none,mldsa-draft1"));
    const auto& f = item->fields();
    EXPECT_EQ(f.dv_lvl2_cert->scheme(), parseAuthScheme("none,mldsa-draft1"));
    EXPECT_EQ(f.auth_sgl->scheme(), parseAuthScheme("none,mldsa-draft1"));
    EXPECT_EQ(f.chipset_init_params->scheme(), parseAuthScheme("rsa,mldsa-draft1"));
    EXPECT_EQ(f.ddr_fwdata->scheme(), parseAuthScheme("rsa,mldsa-draft1"));
    // The device-init parameters are built from a length alone, so their size does not follow the
    // scheme.
    EXPECT_EQ(f.device_init_params->size(), 0x1000u);
    EXPECT_EQ(f.rsvd_2->size(), 0x3C0u);
}

TEST(ItemKRVExternalStartupParamsTest, GralDropsTheDDRFirmwareButKeepsItInTheList)
{
    auto item = ItemKRVExternalStartupParams<profile::KRVFamilyGral>::make(schemePair("rsa,none", "rsa,none"));
    // The field keeps its place in the list and its item but is marked absent, so attach leaves
    // that item unattached.
    const data::ItemField& ddr = item->field("ddr_fwdata");
    EXPECT_FALSE(ddr.present);
    EXPECT_EQ(ddr.item, item->fields().ddr_fwdata);
    EXPECT_EQ(item->list().size(), 15u);
    std::vector<unsigned char> bytes(item->size());
    item->attach(bytes.data(), bytes.size());
    EXPECT_FALSE(item->fields().ddr_fwdata->attached());
    // Padding takes the DDR data's place right after chipset-init: 0x2360 + 0xA40 = 0x2DA0, and
    // then 0x20 bytes of padding plus the 0x230 trailer reach the total of 0x2FF0.
    EXPECT_EQ(offsetOf(*item->fields().padding, bytes.data()), 0x2DA0);
    // The layout step sizes the padding, which an attached item refuses.
    auto* gral = static_cast<ItemKRVExternalStartupParams<profile::KRVFamilyGral>*>(item.get());
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // runtime_error.
    EXPECT_THROW(
        {
            try {
                gral->adjustLayout();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ERROR: cannot resize after attached");
                throw;
            }
        },
        std::runtime_error);
}

TEST(ItemKRVExternalStartupParamsTest, OtherFamiliesKeepAnEmptyDDRFirmwareBlock)
{
    auto item = ItemKRVExternalStartupParams<profile::KRVFamilyBelm>::make(schemePair("rsa,none", "rsa,none"));
    EXPECT_TRUE(item->field("ddr_fwdata").present);
    // 576 bytes is 16 + 0 + 560: a signed DDR item with an empty payload under rsa,none.
    EXPECT_EQ(item->fields().ddr_fwdata->size(), 576u);
}

TEST(ItemKRVExternalStartupParamsTest, DDRFirmwareSchemeTable)
{
    struct Case {
        const char *chipset, *device;
        bool found;
        uint32_t padding;
    };
    // Only pairs built from rsa,none and rsa,mldsa-draft1 have an entry; if either half is
    // none,mldsa-draft1, the lookup yields no value.
    const Case cases[] = {
        {"rsa,none", "rsa,none", true, 0x20},
        {"rsa,none", "rsa,mldsa-draft1", true, 0x120},
        {"rsa,mldsa-draft1", "rsa,none", true, 0x300},
        {"rsa,mldsa-draft1", "rsa,mldsa-draft1", true, 0},
        {"none,mldsa-draft1", "rsa,none", false, 0},
        {"rsa,none", "none,mldsa-draft1", false, 0},
        {"none,mldsa-draft1", "none,mldsa-draft1", false, 0},
    };
    ASSERT_EQ(data::ddrFwSchemeSizes.size(), 4u);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chipset << " / " << c.device);
        KRVScheme s = schemePair(c.chipset, c.device);
        // Changing the reserved word and the chipset id field must not change the lookup result.
        s.reserved = 0x1234;  // words other than the algorithms are not compared
        s.chipset.idField = 7;
        const auto padding = data::ddrFwPaddingSize(s);
        ASSERT_EQ(padding.has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(*padding, c.padding);
        }
    }
}

// The bytes of gral's first boot blob in front of the BL2 core payload (five certificates, the
// parameters and the BL2 core nonce) come to a multiple of 0x400 for every row of the table.
TEST(ItemKRVExternalStartupParamsTest, GralPaddingAlignsTheBL2CorePayload)
{
    struct Case {
        const char *chipset, *device;
        uint64_t certs;  // two root and three level certificates
        uint64_t front;
    };
    // For rsa/rsa, the certificates take 0x2000 bytes, and adding the 0x2FF0 block and the 16-byte
    // nonce gives 0x5000, a multiple of 0x400.
    const Case cases[] = {
        {"rsa,none", "rsa,none", 0x580 + 0x700 + 0x700 + 0x580 + 0x700, 0x5000},
        {"rsa,none", "rsa,mldsa-draft1", 0x580 + 0x700 + 0x700 + 4032 + 9056, 0x9400},
        {"rsa,mldsa-draft1", "rsa,none", 4032 + 9056 + 9056 + 0x580 + 0x700, 0xA800},
        {"rsa,mldsa-draft1", "rsa,mldsa-draft1", 4032 + 9056 + 9056 + 4032 + 9056, 0xE800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.chipset << " / " << c.device);
        auto item = ItemKRVExternalStartupParams<profile::KRVFamilyGral>::make(schemePair(c.chipset, c.device));
        EXPECT_EQ(c.certs + item->size() + 16, c.front);
        EXPECT_EQ(c.front % 0x400, 0u);
    }
}

}  // namespace
