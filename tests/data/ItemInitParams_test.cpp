/*
 * Checks the byte layout of the chipset-init, DDR-firmware and device-init items. The signed items
 * are built from an auth scheme and a payload length; the device-init item takes only a length.
 * Each item reports its size before any buffer exists, and attach() then maps its fields onto a
 * caller-owned byte vector. Offsets are measured with offsetIn against the vector's start, so
 * every layout check runs after attach. The two signed items share one helper because they lay out
 * the same way: a 16-byte nonce, n payload bytes, then a single-signature trailer whose size
 * depends only on the scheme.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/AuthScheme.h"
#include "data/ItemChipsetInitParams.h"
#include "data/ItemDDRFwData.h"
#include "data/ItemDeviceInitParams.h"
#include "support/Offsets.h"

namespace {

using data::parseAuthScheme;

using testsupport::offsetIn;

// Nonce at 0, payload at 16, trailer at 16 + n; the trailer's signature set right after its
// end marker and DUID.
template <typename Item, typename PayloadOf>
void expectSignedLayout(const char* scheme, uint64_t n, uint64_t size, PayloadOf payloadOf)
{
    // The item is sized at construction, and the vector is allocated from size() only after the
    // ASSERT confirms it, so a wrong size stops the helper before attach could get a mismatched
    // count.
    auto item = std::make_shared<Item>(parseAuthScheme(scheme), n);
    ASSERT_EQ(item->size(), size);
    std::vector<unsigned char> bytes(size);
    item->attach(bytes.data(), bytes.size());
    const auto& f = item->fields();
    EXPECT_EQ(offsetIn(*f.random_nonce, bytes.data()), 0);
    EXPECT_EQ(f.random_nonce->size(), 16u);
    EXPECT_EQ(offsetIn(*payloadOf(f), bytes.data()), 16);
    EXPECT_EQ(payloadOf(f)->count(), n);
    EXPECT_EQ(offsetIn(*f.auth_sgl, bytes.data()), static_cast<int64_t>(16 + n));
    // 48 + n is 16 (nonce) + n (payload) + 32, which is the end marker plus DUID that come before
    // the signature set inside the trailer.
    EXPECT_EQ(offsetIn(*f.auth_sgl->fields().sig->fields().ctrl_data, bytes.data()), static_cast<int64_t>(48 + n));
    EXPECT_EQ(f.auth_sgl->scheme(), parseAuthScheme(scheme));
    // data() must return the attached buffer itself, which shows that attach maps the item onto
    // the caller's bytes.
    EXPECT_EQ(item->data(), bytes.data());
}

TEST(ItemInitParamsTest, SignedItemSizesAndOffsetsPerScheme)
{
    struct Case {
        const char* scheme;
        uint64_t n;
        uint64_t size;
    };
    // Each size is 16 + n + trailer, where the trailer is 560 bytes for rsa,none, 0x1450 for
    // rsa,mldsa-draft1 and 0x1250 for none,mldsa-draft1; for example rsa,none with n = 0x800 gives
    // 16 + 0x800 + 560 = 0xA40.
    const Case cases[] = {
        {"rsa,none", 0, 576},
        {"rsa,none", 0x800, 0xA40},
        {"rsa,none", 0x1000, 0x1240},
        {"rsa,none", 0x15000, 0x15240},
        {"rsa,mldsa-draft1", 0, 0x1460},
        {"rsa,mldsa-draft1", 0x800, 0x800 + 0x1460},
        {"rsa,mldsa-draft1", 0x15000, 0x15000 + 0x1460},
        {"none,mldsa-draft1", 0, 0x1260},
        {"none,mldsa-draft1", 0x800, 0x800 + 0x1260},
        {"none,mldsa-draft1", 0x2000, 0x2000 + 0x1260},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scheme << " n=" << c.n);
        // Both item types use the same table; only the accessor for the payload field differs,
        // because the chipset item names it payload_d.
        expectSignedLayout<data::ItemChipsetInitParams>(c.scheme, c.n, c.size, [](const auto& f) { return f.payload_d; });
        expectSignedLayout<data::ItemDDRFwData>(c.scheme, c.n, c.size, [](const auto& f) { return f.payload; });
    }
}

TEST(ItemInitParamsTest, FieldNamesAndPresence)
{
    const auto scheme = parseAuthScheme("rsa,none");
    auto cip = std::make_shared<data::ItemChipsetInitParams>(scheme, 0x800);
    auto ddr = std::make_shared<data::ItemDDRFwData>(scheme, 0x15000);
    auto dev = std::make_shared<data::ItemDeviceInitParams>(0x1000);

    // The device-init item has no nonce or trailer, so its list holds the payload field alone.
    ASSERT_EQ(cip->list().size(), 3u);
    ASSERT_EQ(ddr->list().size(), 3u);
    ASSERT_EQ(dev->list().size(), 1u);
    EXPECT_EQ(cip->list()[0].name, "random_nonce");
    EXPECT_EQ(cip->list()[1].name, "payload.d");
    EXPECT_EQ(cip->list()[2].name, "auth_sgl");
    EXPECT_EQ(ddr->list()[1].name, "payload");
    EXPECT_EQ(dev->list()[0].name, "d");
    for (const auto* list : {&cip->list(), &ddr->list(), &dev->list()}) {
        for (const auto& f : *list) EXPECT_TRUE(f.present) << f.name;
    }
    // The fields record and the list hold the same sub-items.
    EXPECT_EQ(cip->field("payload.d").item, cip->fields().payload_d);
    EXPECT_EQ(ddr->field("payload").item, ddr->fields().payload);
    EXPECT_EQ(dev->field("d").item, dev->fields().d);
    // payloadLength() returns the n given to the constructor, not the full item size.
    EXPECT_EQ(cip->payloadLength(), 0x800u);
    EXPECT_EQ(ddr->payloadLength(), 0x15000u);
}

// Unlike the signed items, size, length and payload count all equal n here, and the payload starts
// at the buffer's first byte.
TEST(ItemInitParamsTest, DeviceInitIsThePayloadAlone)
{
    for (uint64_t n : {uint64_t{0x1000}, uint64_t{0x1C00}, uint64_t{0x7000}}) {
        auto dev = std::make_shared<data::ItemDeviceInitParams>(n);
        EXPECT_EQ(dev->size(), n);
        EXPECT_EQ(dev->length(), n);
        std::vector<unsigned char> bytes(n);
        dev->attach(bytes.data(), n);
        EXPECT_EQ(dev->fields().d->address(), bytes.data());
        EXPECT_EQ(dev->fields().d->count(), n);
    }
}

TEST(ItemInitParamsDeathTest, AttachToTheWrongCountAborts)
{
    auto cip = std::make_shared<data::ItemChipsetInitParams>(parseAuthScheme("rsa,none"), 0x800);
    std::vector<unsigned char> bytes(0xA41);
    // 0xA40 is the exact size for n = 0x800 under rsa,none; attaching with one byte more or one
    // byte less must end the process instead of mapping a mismatched layout.
    EXPECT_DEATH(cip->attach(bytes.data(), 0xA41), "");
    EXPECT_DEATH(cip->attach(bytes.data(), 0xA3F), "");
}

}  // namespace
