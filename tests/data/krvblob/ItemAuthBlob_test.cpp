/*
 * Checks the sizes and byte layout of singly and doubly signed blob items for each authentication
 * scheme, and when their lengths may change. A blob is a data item (random nonce, payload,
 * signature trailer, checksum) followed by padding; the tests resize payload or padding while
 * detached, then attach a vector or allocate storage and read field offsets with offsetIn. Sizes
 * are checked before and after resizing, including padding that rounds a blob up to a 4096-byte
 * boundary. Once a blob is attached, any resize must throw and leave the old length in place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/krvblob/ItemAuthDbl.h"
#include "data/krvblob/ItemAuthSgl.h"
#include "support/Offsets.h"
#include "support/Schemes.h"

namespace {

using data::parseAuthScheme;

using testsupport::kSchemes;

using testsupport::schemePair;

using testsupport::offsetIn;

TEST(KrvblobItemTest, SingleBlobSizesAndLayoutPerScheme)
{
    // Data item size with an empty payload: 16-byte nonce + trailer + 32-byte checksum, e.g. 608 =
    // 16 + 560 + 32 for rsa,none.
    const uint64_t dataOverhead[] = {608, 5248, 4736};
    const uint64_t payloadLengths[] = {0, 0x10000};
    for (int i = 0; i < 3; ++i) {
        for (uint64_t n : payloadLengths) {
            SCOPED_TRACE(std::string(kSchemes[i]) + " n=" + std::to_string(n));
            auto blob = std::make_shared<data::krvblob::ItemAuthSgl>(parseAuthScheme(kSchemes[i]));
            auto& dataItem = *blob->fields().data;
            ASSERT_EQ(dataItem.size(), dataOverhead[i]);
            ASSERT_EQ(blob->size(), dataOverhead[i] + 1);  // one padding byte as built
            // The blob is still detached here, so the resize is allowed and grows the data item by
            // exactly n.
            dataItem.fields().payload->resize(n);
            ASSERT_EQ(dataItem.size(), dataOverhead[i] + n);

            std::vector<unsigned char> bytes(blob->size());
            ASSERT_TRUE(blob->attach(bytes.data(), bytes.size()));
            const auto& f = dataItem.fields();
            EXPECT_EQ(offsetIn(*f.random_nonce, bytes.data()), 0);
            EXPECT_EQ(offsetIn(*f.payload, bytes.data()), 16);
            // The trailer directly follows the payload, so it moves with n: for n = 0x10000 it
            // starts at 16 + 65536.
            EXPECT_EQ(offsetIn(*f.auth_sgl, bytes.data()), static_cast<int64_t>(16 + n));
            EXPECT_EQ(offsetIn(*f.chksum, bytes.data()), static_cast<int64_t>(dataItem.size() - 32));
            // Padding starts where the data item ends.
            EXPECT_EQ(offsetIn(*blob->fields().padding, bytes.data()), static_cast<int64_t>(dataItem.size()));
        }
    }
}

TEST(KrvblobItemTest, DoubleBlobSizesFollowBothHalves)
{
    // Data item overhead (nonce, trailer, checksum) for chipset half (row) and device half (column).
    const uint64_t overhead[3][3] = {
        {0x470, 0x1690, 0x1490},
        {0x1690, 0x28B0, 0x26B0},
        {0x1490, 0x26B0, 0x24B0},
    };
    for (int c = 0; c < 3; ++c) {
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(std::string(kSchemes[c]) + " / " + kSchemes[d]);
            auto blob = std::make_shared<data::krvblob::ItemAuthDbl>(schemePair(kSchemes[c], kSchemes[d]));
            auto& dataItem = *blob->fields().data;
            ASSERT_EQ(dataItem.size(), overhead[c][d]);
            // auth_dbl is the whole trailer, the overhead less the 16-byte nonce and 32-byte
            // checksum: 0x470 - 48 = 1088 for rsa,none / rsa,none.
            ASSERT_EQ(blob->fields().data->fields().auth_dbl->size(), overhead[c][d] - 48);

            const uint64_t n = 0x18000;
            dataItem.fields().payload->resize(n);
            std::vector<unsigned char> bytes(blob->size());
            ASSERT_TRUE(blob->attach(bytes.data(), bytes.size()));
            const auto& f = dataItem.fields();
            EXPECT_EQ(offsetIn(*f.payload, bytes.data()), 16);
            EXPECT_EQ(offsetIn(*f.auth_dbl, bytes.data()), static_cast<int64_t>(16 + n));
            EXPECT_EQ(offsetIn(*f.chksum, bytes.data()), static_cast<int64_t>(dataItem.size() - 32));
            // Second signature set right after the chipset one.
            const auto& authdata = *f.auth_dbl->fields().authdata;
            // authdata covers the whole chipset set, end marker and DUID included, so sig_2nd
            // starts right after it.
            EXPECT_EQ(offsetIn(*f.auth_dbl->fields().sig_2nd, bytes.data()),
                      static_cast<int64_t>(16 + n + authdata.size()));
        }
    }
}

TEST(KrvblobItemTest, PaddingToThe4096ByteBoundary)
{
    // dbl selects the doubly signed blob; n is the payload length, dataSize and padding the
    // expected results.
    struct Case {
        bool dbl;
        uint64_t n, dataSize, padding;
    };
    // Single: 608 + 0x10000 = 0x10260, padding 4096 - 0x260 = 0xDA0; double: 0x470 + 0x18000 =
    // 0x18470, padding 4096 - 0x470 = 0xB90.
    const Case cases[] = {
        {false, 0x10000, 0x10260, 0xDA0},
        {true, 0x18000, 0x18470, 0xB90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        // Held through the base type and a shared padding pointer so the checks after the branch
        // serve both kinds.
        std::shared_ptr<data::ItemBase> blob;
        std::shared_ptr<data::Pointer<unsigned char>> padding;
        uint64_t dataSize = 0;
        if (c.dbl) {
            auto b = std::make_shared<data::krvblob::ItemAuthDbl>(schemePair("rsa,none", "rsa,none"));
            b->fields().data->fields().payload->resize(c.n);
            dataSize = b->fields().data->size();
            padding = b->fields().padding;
            blob = b;
        } else {
            auto b = std::make_shared<data::krvblob::ItemAuthSgl>(parseAuthScheme("rsa,none"));
            b->fields().data->fields().payload->resize(c.n);
            dataSize = b->fields().data->size();
            padding = b->fields().padding;
            blob = b;
        }
        EXPECT_EQ(dataSize, c.dataSize);
        // Pads to the next 4096-byte boundary; for these cases the remainder is not zero.
        padding->resize(4096 - dataSize % 4096);
        EXPECT_EQ(padding->size(), c.padding);
        EXPECT_EQ(blob->size() % 4096, 0u);
    }
}

TEST(KrvblobItemTest, LengthsChangeOnlyWhileDetached)
{
    auto blob = std::make_shared<data::krvblob::ItemAuthSgl>(parseAuthScheme("rsa,none"));
    auto& payload = *blob->fields().data->fields().payload;
    payload.resize(100);
    payload.resize(64);  // a second length replaces the first
    blob->fields().padding->resize(16);
    // 608 for the rsa,none data item, then the 64-byte payload and 16 bytes of padding; the
    // 100-byte length left no trace.
    ASSERT_EQ(blob->size(), 608u + 64 + 16);
    // allocate gives the blob storage of its own; from here no length may change.
    ASSERT_TRUE(blob->allocate(true));

    try {
        payload.resize(128);
        FAIL() << "resize of an attached payload";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR: cannot resize after attached");
    }
    EXPECT_THROW(blob->fields().padding->resize(1), std::runtime_error);
    // The refused resize left the payload at 64 bytes and the blob size unchanged.
    EXPECT_EQ(payload.count(), 64u);
    EXPECT_EQ(blob->size(), 608u + 64 + 16);

    // Allocated storage is zero, and the padding closes the blob's bytes.
    const unsigned char* start = blob->address();
    for (uint64_t i = 0; i < blob->size(); ++i) ASSERT_EQ(start[i], 0) << i;
    // Data item first, then padding, so padding begins at 608 + 64.
    EXPECT_EQ(blob->fields().padding->data(), start + 608 + 64);
}

}  // namespace
