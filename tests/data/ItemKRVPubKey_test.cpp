/*
 * Checks that the KRV public key lays out, according to the scheme, a 1072-byte RSA block, a
 * 2624-byte ML-DSA block, or both in that order. It also checks that fillKeys overwrites only the
 * key bodies in an attached buffer and throws when no buffer is attached.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/ItemKRVPubKey.h"

namespace {

struct PubKeyCase {
    const char* scheme;
    uint64_t size;
    int64_t rsaAt, pqcAt;  // -1: absent
};

const PubKeyCase kCases[] = {
    {"rsa,none", 1072, 0, -1},
    {"rsa,mldsa-draft1", 3696, 0, 1072},
    {"none,mldsa-draft1", 2624, -1, 0},
};

TEST(ItemKRVPubKeyTest, BlocksFollowTheScheme)
{
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.scheme);
        auto key = std::make_shared<data::ItemKRVPubKey>(data::parseAuthScheme(c.scheme));
        ASSERT_EQ(key->size(), c.size);
        std::vector<unsigned char> bytes(c.size);
        key->attach(bytes.data(), bytes.size());
        // Returns the leaf's offset in the buffer, or -1 for a block the scheme leaves unattached.
        auto at = [&](const data::ItemBase& leaf) {
            return leaf.address() == nullptr ? -1 : leaf.address() - bytes.data();
        };
        EXPECT_EQ(at(*key->fields().rsa), c.rsaAt);
        EXPECT_EQ(at(*key->fields().pqc), c.pqcAt);
    }
}

TEST(ItemKRVPubKeyTest, FillKeysErasesBodiesAndKeepsHeaders)
{
    const unsigned char sentinel = 0x5A;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.scheme);
        auto key = std::make_shared<data::ItemKRVPubKey>(data::parseAuthScheme(c.scheme));
        // The 16 spare sentinel bytes past the item catch any write beyond its end.
        std::vector<unsigned char> bytes(c.size + 16, sentinel);  // spare bytes after the item
        key->attach(bytes.data(), c.size);
        key->fillKeys();

        std::vector<unsigned char> expect(bytes.size(), sentinel);
        for (int64_t at : {c.rsaAt, c.pqcAt}) {
            if (at < 0) continue;
            // Each block keeps its first 16 bytes, and fillKeys sets the rest of the block to
            // 0xFF; for the RSA block that is bytes 16 through 1071.
            const uint64_t end = at == c.rsaAt ? at + 1072 : at + 2624;
            for (uint64_t i = at + 16; i < end; ++i) expect[i] = 0xFF;
        }
        EXPECT_EQ(bytes, expect);
    }
}

// With no buffer attached, fillKeys throws "ERROR: nullptr" instead of writing.
TEST(ItemKRVPubKeyTest, FillKeysOnDetachedItemThrows)
{
    auto key = std::make_shared<data::ItemKRVPubKey>(data::parseAuthScheme("rsa,none"));
    try {
        key->fillKeys();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "ERROR: nullptr");
    }
}

}  // namespace
