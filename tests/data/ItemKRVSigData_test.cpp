/*
 * Checks the KRV signature set and the trailers built on it. A signature set is 16 bytes of
 * control data followed by a 512-byte RSA area, a 4640-byte ML-DSA area, or both. The single
 * trailer puts a 16-byte end marker and a 16-byte DUID before one set. The double trailer appends
 * a second set signed under the device half, and the unsigned trailer is a fixed 48 bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/AuthScheme.h"
#include "data/ItemKRVDblkAuthDbl.h"
#include "data/ItemKRVDblkAuthNoSig.h"
#include "data/ItemKRVDblkAuthSgl.h"
#include "data/ItemKRVSigData.h"
#include "support/Offsets.h"
#include "support/Schemes.h"

namespace {

using data::parseAuthScheme;

using testsupport::kSchemes;

using testsupport::offsetIn;

struct SigDataCase {
    const char* scheme;
    uint64_t size;
    int64_t rsaAt, pqcAt;  // -1: absent
};

TEST(ItemKRVSigDataTest, AreasFollowTheScheme)
{
    const SigDataCase cases[] = {
        {"rsa,none", 528, 16, -1},
        {"rsa,mldsa-draft1", 5168, 16, 528},
        {"none,mldsa-draft1", 4656, -1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        // 528 = 16 + 512, 4656 = 16 + 4640, and 5168 = 16 + 512 + 4640, with the ML-DSA area
        // placed after the RSA area.
        auto sig = std::make_shared<data::ItemKRVSigData>(parseAuthScheme(c.scheme));
        ASSERT_EQ(sig->size(), c.size);
        EXPECT_EQ(sig->field("sigrsa").present, c.rsaAt >= 0);
        EXPECT_EQ(sig->field("sigpqc").present, c.pqcAt >= 0);
        // Absent areas keep their handle and report one element's size.
        ASSERT_TRUE(sig->fields().sigrsa && sig->fields().sigpqc);
        EXPECT_EQ(sig->fields().sigrsa->size(), 512u);
        EXPECT_EQ(sig->fields().sigpqc->size(), 4640u);

        std::vector<unsigned char> bytes(c.size);
        sig->attach(bytes.data(), bytes.size());
        EXPECT_EQ(offsetIn(*sig->fields().ctrl_data, bytes.data()), 0);
        EXPECT_EQ(offsetIn(*sig->fields().sigrsa, bytes.data()), c.rsaAt);
        EXPECT_EQ(offsetIn(*sig->fields().sigpqc, bytes.data()), c.pqcAt);
    }
}

TEST(ItemKRVDblkAuthTest, SingleAndUnsignedTrailers)
{
    // Each size is 32 + the set size: 560, 5200 and 4688.
    const uint64_t singleSizes[] = {560, 5200, 4688};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(kSchemes[i]);
        auto sgl = std::make_shared<data::ItemKRVDblkAuthSgl>(parseAuthScheme(kSchemes[i]));
        ASSERT_EQ(sgl->size(), singleSizes[i]);
        std::vector<unsigned char> bytes(sgl->size());
        sgl->attach(bytes.data(), bytes.size());
        EXPECT_EQ(offsetIn(*sgl->fields().payload_end, bytes.data()), 0);
        EXPECT_EQ(offsetIn(*sgl->fields().duid, bytes.data()), 16);
        EXPECT_EQ(offsetIn(*sgl->fields().sig->fields().ctrl_data, bytes.data()), 32);
    }

    auto nosig = std::make_shared<data::ItemKRVDblkAuthNoSig>();
    ASSERT_EQ(nosig->size(), 48u);
    std::vector<unsigned char> bytes(48);
    nosig->attach(bytes.data(), bytes.size());
    // The unsigned trailer lists its control data under the dotted name, and that control data
    // occupies the trailer's last 16 bytes.
    EXPECT_EQ(nosig->field("sig.ctrl_data").item, nosig->fields().sig_ctrl_data);
    EXPECT_EQ(offsetIn(*nosig->fields().sig_ctrl_data, bytes.data()), 32);
}

TEST(ItemKRVDblkAuthTest, DoubleTrailerSizesAndSecondSetOffset)
{
    // Rows: chipset half; columns: device half.
    const uint64_t sizes[3][3] = {
        {1088, 5728, 5216},
        {5728, 10368, 9856},
        {5216, 9856, 9344},
    };
    // Each table size is 32 + setSizes[c] + setSizes[d], so the table is symmetric; rsa/rsa gives
    // 32 + 528 + 528 = 1088.
    const uint64_t setSizes[] = {528, 5168, 4656};
    for (size_t c = 0; c < 3; ++c) {
        for (size_t d = 0; d < 3; ++d) {
            SCOPED_TRACE(std::string(kSchemes[c]) + " / " + kSchemes[d]);
            data::KRVScheme scheme;
            scheme.chipset = parseAuthScheme(kSchemes[c]);
            scheme.device = parseAuthScheme(kSchemes[d]);
            auto dbl = std::make_shared<data::ItemKRVDblkAuthDbl>(scheme);
            ASSERT_EQ(dbl->size(), sizes[c][d]);

            std::vector<unsigned char> bytes(dbl->size());
            dbl->attach(bytes.data(), bytes.size());
            const auto& first = *dbl->fields().authdata->fields().sig;
            const auto& second = *dbl->fields().sig_2nd;
            EXPECT_EQ(first.scheme(), scheme.chipset);
            EXPECT_EQ(second.scheme(), scheme.device);
            EXPECT_EQ(offsetIn(*first.fields().ctrl_data, bytes.data()), 32);
            // The second set starts after the 32-byte header and the whole first set, whose size
            // depends only on the chipset half.
            EXPECT_EQ(offsetIn(*second.fields().ctrl_data, bytes.data()), int64_t(32 + setSizes[c]));
            // An area the device half omits is left unattached, so attached() follows hasClassic
            // and hasPQC.
            EXPECT_EQ(second.fields().sigrsa->attached(), scheme.device.hasClassic());
            EXPECT_EQ(second.fields().sigpqc->attached(), scheme.device.hasPQC());
        }
    }
}

}  // namespace
