/*
 * Exercises the KRV boot-blob items: the BL2 core blob, the BL2X blob, and the BL2E blob that
 * wraps a real BL2E image behind reserved and unchecked areas. Each item takes a KRVScheme pair.
 * The chipset half signs the first set of the double trailer and the device half signs the second,
 * while the family template parameter sets the payload length. make() returns an item whose
 * payload is already sized for its family. Direct construction leaves the payload empty until
 * sizePayload() is called, and that call is refused while a buffer is attached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "data/AuthScheme.h"
#include "data/krvblob/ItemKRVBlobBL2Core.h"
#include "data/krvblob/ItemKRVBlobBL2ERee.h"
#include "data/krvblob/ItemKRVBlobBL2XTee.h"
#include "image/profile/KRVFamily.h"
#include "support/Offsets.h"
#include "support/Schemes.h"

namespace {

using data::KRVScheme;
using data::parseAuthScheme;

using testsupport::schemePair;

using testsupport::offsetIn;

using testsupport::kSchemes;
// Signature-set sizes, indexed in step with kSchemes: 16 control bytes plus a 512-byte RSA area,
// plus both areas, or plus the 4640-byte ML-DSA area alone.
const uint64_t kSigData[] = {528, 5168, 4656};

TEST(ItemKRVBlobTest, FreshItemsHoldAnEmptyPayload)
{
    const KRVScheme rsa = schemePair("rsa,none", "rsa,none");
    // 0x450 is 16 (nonce) + 1088, the rsa/rsa double trailer of 32 + 528 + 528, so the empty
    // payload adds nothing. The XTee and real BL2E items add a 32-byte checksum to reach 0x470,
    // and the ERee base adds its 0x2000 bytes of leading areas on top of that.
    EXPECT_EQ(data::ItemKRVBlobBL2CoreBase(rsa).size(), 0x450u);
    EXPECT_EQ(data::ItemKRVBlobBL2XTeeBase(rsa).size(), 0x470u);
    EXPECT_EQ(data::ItemKRVBlobBL2EReeBase(rsa).size(), 0x2470u);
    EXPECT_EQ(data::ItemKRVRealBL2ERee(rsa).size(), 0x470u);
    EXPECT_EQ(data::ItemKRVBlobBL2Core<profile::KRVFamilyGral>(rsa).size(), 0x450u);  // before sizePayload
}

// The trailer size depends only on which schemes the two halves hold, not on their order.
TEST(ItemKRVBlobTest, TrailerSizeForEverySchemePair)
{
    for (size_t c = 0; c < 3; ++c) {
        for (size_t d = 0; d < 3; ++d) {
            SCOPED_TRACE(testing::Message() << kSchemes[c] << " / " << kSchemes[d]);
            const KRVScheme s = schemePair(kSchemes[c], kSchemes[d]);
            auto core = data::ItemKRVBlobBL2Core<profile::KRVFamilyBelm>::make(s);
            const uint64_t p = 0x24BA0;
            // The double trailer is 32 bytes of header plus one signature set per half, so
            // swapping c and d gives the same total.
            const uint64_t dbl = 32 + kSigData[c] + kSigData[d];
            ASSERT_EQ(core->size(), 16 + p + dbl);
            EXPECT_EQ(core->fields().auth_dbl->size(), dbl);

            std::vector<unsigned char> bytes(core->size());
            core->attach(bytes.data(), bytes.size());
            const auto& f = core->fields();
            EXPECT_EQ(offsetIn(*f.random_nonce, bytes.data()), 0);
            EXPECT_EQ(offsetIn(*f.payload, bytes.data()), 16);
            EXPECT_EQ(offsetIn(*f.auth_dbl, bytes.data()), static_cast<int64_t>(16 + p));
            // The second set follows the first, so its offset grows with the chipset half's set
            // size, not the device half's.
            EXPECT_EQ(offsetIn(*f.auth_dbl->fields().sig_2nd, bytes.data()), static_cast<int64_t>(16 + p + 32 + kSigData[c]));
            EXPECT_EQ(f.auth_dbl->fields().authdata->scheme(), s.chipset);
            EXPECT_EQ(f.auth_dbl->fields().sig_2nd->scheme(), s.device);
        }
    }
}

// One row per family: the expected payload count, the total size under rsa/rsa, and the total
// under the full rsa,mldsa-draft1 pair.
struct CoreCase {
    const char* family;
    std::function<std::shared_ptr<data::ItemKRVBlobBL2CoreBase>(const KRVScheme&)> make;
    uint64_t payload, sizeRsa, sizeFull;
};

// Wraps make() for family F in a factory that returns the common base class, so families with
// different template types fit in one table.
template <typename F>
std::function<std::shared_ptr<data::ItemKRVBlobBL2CoreBase>(const KRVScheme&)> coreMaker()
{
    return [](const KRVScheme& s) { return data::ItemKRVBlobBL2Core<F>::make(s); };
}

TEST(ItemKRVBlobTest, BL2CoreSizesPerFamily)
{
    // Each full size exceeds the rsa size by 0x2440, the gap between the 10368-byte and 1088-byte
    // double trailers; for belm, 0x24BA0 + 0x450 = 0x24FF0 and 0x24FF0 + 0x2440 = 0x27430.
    const CoreCase cases[] = {
        {"ardo", coreMaker<profile::KRVFamilyArdo>(), 0x1F3A0, 0x1F7F0, 0x21C30},
        {"belm", coreMaker<profile::KRVFamilyBelm>(), 0x24BA0, 0x24FF0, 0x27430},
        {"fenn", coreMaker<profile::KRVFamilyFenn>(), 0x20BA0, 0x20FF0, 0x23430},
        {"elvo", coreMaker<profile::KRVFamilyElvo>(), 0x2CBA0, 0x2CFF0, 0x2F430},
        {"gral", coreMaker<profile::KRVFamilyGral>(), 0x31760, 0x31BB0, 0x33FF0},
    };
    for (const CoreCase& c : cases) {
        SCOPED_TRACE(c.family);
        auto rsa = c.make(schemePair("rsa,none", "rsa,none"));
        EXPECT_EQ(rsa->fields().payload->count(), c.payload);
        EXPECT_EQ(rsa->size(), c.sizeRsa);
        EXPECT_EQ(c.make(schemePair("rsa,mldsa-draft1", "rsa,mldsa-draft1"))->size(), c.sizeFull);
    }
}

struct BlobCase {
    const char* family;
    std::function<std::shared_ptr<data::ItemKRVBlobBL2EReeBase>(const KRVScheme&)> bl2e;
    std::function<std::shared_ptr<data::ItemKRVBlobBL2XTeeBase>(const KRVScheme&)> bl2x;
    uint64_t payload;
    uint64_t bl2eRsa, bl2xRsa, bl2eFull, bl2xFull;
};

// Builds a table row that holds BL2E and BL2X factories for family F, together with the expected
// payload and the four expected sizes.
template <typename F>
BlobCase blobCase(const char* family, uint64_t payload, uint64_t e, uint64_t x, uint64_t ef, uint64_t xf)
{
    return {family, [](const KRVScheme& s) { return data::ItemKRVBlobBL2ERee<F>::make(s); },
            [](const KRVScheme& s) { return data::ItemKRVBlobBL2XTee<F>::make(s); }, payload, e, x, ef, xf};
}

TEST(ItemKRVBlobTest, BL2EAndBL2XSizesAndOffsetsPerFamily)
{
    // BL2X is 16 + payload + trailer + 32, and BL2E puts 0x2000 bytes in front of the same layout;
    // for belm under rsa, 0x10000 + 0x440 + 48 = 0x10470 and 0x2000 + 0x10470 = 0x12470.
    const BlobCase cases[] = {
        blobCase<profile::KRVFamilyBelm>("belm", 0x10000, 0x12470, 0x10470, 0x148B0, 0x128B0),
        blobCase<profile::KRVFamilyFenn>("fenn", 0x10000, 0x12470, 0x10470, 0x148B0, 0x128B0),
        blobCase<profile::KRVFamilyElvo>("elvo", 0x18000, 0x1A470, 0x18470, 0x1C8B0, 0x1A8B0),
        blobCase<profile::KRVFamilyGral>("gral", 0x18000, 0x1A470, 0x18470, 0x1C8B0, 0x1A8B0),
    };
    for (const BlobCase& c : cases) {
        SCOPED_TRACE(c.family);
        for (const bool full : {false, true}) {
            const KRVScheme s = full ? schemePair("rsa,mldsa-draft1", "rsa,mldsa-draft1") : schemePair("rsa,none", "rsa,none");
            // Double-trailer sizes: 1088 (0x440) for the rsa/rsa pair and 10368 (0x2880) for the
            // full pair.
            const uint64_t dbl = full ? 0x2880 : 0x440;

            auto e = c.bl2e(s);
            ASSERT_EQ(e->size(), full ? c.bl2eFull : c.bl2eRsa);
            std::vector<unsigned char> eb(e->size());
            e->attach(eb.data(), eb.size());
            const auto& ef = e->fields();
            const auto& rf = ef.real_bl2e->fields();
            EXPECT_EQ(rf.payload->count(), c.payload);
            EXPECT_EQ(offsetIn(*ef.reserved, eb.data()), 0);
            EXPECT_EQ(offsetIn(*ef.unchecked, eb.data()), 0x1000);
            // The reserved and unchecked areas take 0x1000 bytes each, so the real BL2E starts at
            // 0x2000 and its payload starts 16 bytes later, at 0x2010.
            EXPECT_EQ(offsetIn(*ef.real_bl2e, eb.data()), 0x2000);
            EXPECT_EQ(ef.real_bl2e->size(), c.payload + dbl + 48);
            EXPECT_EQ(offsetIn(*rf.payload, eb.data()), 0x2010);
            EXPECT_EQ(offsetIn(*rf.auth_dbl, eb.data()), static_cast<int64_t>(0x2010 + c.payload));
            // The checksum is the last 32 bytes of the whole buffer, in the BL2E wrapper just as
            // in BL2X.
            EXPECT_EQ(offsetIn(*rf.chksum, eb.data()), static_cast<int64_t>(eb.size() - 32));

            auto x = c.bl2x(s);
            ASSERT_EQ(x->size(), full ? c.bl2xFull : c.bl2xRsa);
            std::vector<unsigned char> xb(x->size());
            x->attach(xb.data(), xb.size());
            const auto& xf = x->fields();
            EXPECT_EQ(xf.payload->count(), c.payload);
            EXPECT_EQ(offsetIn(*xf.random_nonce, xb.data()), 0);
            EXPECT_EQ(offsetIn(*xf.payload, xb.data()), 16);
            EXPECT_EQ(offsetIn(*xf.auth_dbl, xb.data()), static_cast<int64_t>(16 + c.payload));
            EXPECT_EQ(offsetIn(*xf.chksum, xb.data()), static_cast<int64_t>(xb.size() - 32));
        }
    }
}

TEST(ItemKRVBlobTest, FieldNamesInOrder)
{
    const KRVScheme rsa = schemePair("rsa,none", "rsa,none");
    // Collects field names in list order and records a failure for any field marked absent.
    auto names = [](const std::vector<data::ItemField>& list) {
        std::vector<std::string> out;
        for (const auto& f : list) {
            EXPECT_TRUE(f.present) << f.name;
            out.push_back(f.name);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(data::ItemKRVBlobBL2CoreBase(rsa).list()), (V{"random_nonce", "payload", "auth_dbl"}));
    EXPECT_EQ(names(data::ItemKRVRealBL2ERee(rsa).list()), (V{"random_nonce", "payload", "auth_dbl", "chksum"}));
    EXPECT_EQ(names(data::ItemKRVBlobBL2XTeeBase(rsa).list()), (V{"random_nonce", "payload", "auth_dbl", "chksum"}));
    // The BL2E wrapper lists only its three areas; the real image's fields sit one level down,
    // under real_bl2e.
    EXPECT_EQ(names(data::ItemKRVBlobBL2EReeBase(rsa).list()), (V{"reserved", "unchecked", "real_bl2e"}));
}

TEST(ItemKRVBlobTest, SizingAnAttachedItemThrows)
{
    auto core = std::make_shared<data::ItemKRVBlobBL2Core<profile::KRVFamilyBelm>>(schemePair("rsa,none", "rsa,none"));
    std::vector<unsigned char> bytes(core->size());
    core->attach(bytes.data(), bytes.size());
    // Once a buffer is attached, sizePayload must throw with this exact message instead of
    // changing the size of a mapped item.
    try {
        core->sizePayload();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: cannot resize after attached");
    }
    // After detach the same call succeeds and grows the empty payload to belm's 0x24BA0, giving
    // 0x24BA0 + 0x450 = 0x24FF0.
    core->detach();
    core->sizePayload();
    EXPECT_EQ(core->size(), 0x24FF0u);
}

}  // namespace
