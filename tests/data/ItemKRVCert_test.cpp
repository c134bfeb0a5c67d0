/*
 * Checks the KRV root certificate and the level certificates, with and without a signature
 * trailer. Sizes follow from the auth scheme alone, and attach maps the fields onto a caller
 * buffer. The root certificate also writes its scheme id into the metadata during attach, and that
 * attach fails for a scheme that has no id. Offsets are compared with offsetIn, which gives -1 for
 * a block the scheme leaves out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "data/AuthScheme.h"
#include "data/ItemKRVLvlXCert.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/ItemKRVRootCert.h"
#include "support/Offsets.h"

namespace {

using data::parseAuthScheme;

using testsupport::offsetIn;

struct RootCase {
    const char* scheme;
    uint64_t size;
    int64_t pqcAt;           // -1: no ML-DSA block
    unsigned char schemeId;  // written into metadata bytes 212-215
};

TEST(ItemKRVRootCertTest, LayoutAndSchemeIdOnAttach)
{
    // The 272-byte metadata comes first, then the public-key data. The key begins at 320, and its
    // pqc block follows a 1072-byte RSA block, so it starts at 320 + 1072 = 1392. The DUID is the
    // last 16 bytes under both schemes.
    const RootCase cases[] = {
        {"rsa,none", 1408, -1, 0x00},
        {"rsa,mldsa-draft1", 4032, 1392, 0x02},
    };
    const unsigned char sentinel = 0xA7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        auto cert = std::make_shared<data::ItemKRVRootCert>(parseAuthScheme(c.scheme));
        ASSERT_EQ(cert->size(), c.size);
        // Filling the buffer with a sentinel shows that attach writes nothing except the four
        // scheme-id bytes.
        std::vector<unsigned char> bytes(c.size, sentinel);
        ASSERT_TRUE(cert->attach(bytes.data(), bytes.size()));

        std::vector<unsigned char> expect(c.size, sentinel);
        for (int i = 212; i < 216; ++i) expect[i] = c.schemeId;
        EXPECT_EQ(bytes, expect);  // only the scheme id bytes change

        const auto& pkd = *cert->fields().root_pubkey_data;
        const auto* base = bytes.data();
        EXPECT_EQ(offsetIn(*cert->fields().metadata, base), 0);
        EXPECT_EQ(offsetIn(*pkd.fields().idx, base), 272);
        EXPECT_EQ(offsetIn(*pkd.fields().rsvd_0001, base), 273);
        EXPECT_EQ(offsetIn(*pkd.fields().random_nonce, base), 304);
        EXPECT_EQ(offsetIn(*pkd.fields().root_pubkey, base), 320);
        EXPECT_EQ(offsetIn(*pkd.fields().root_pubkey->fields().pqc, base), c.pqcAt);
        EXPECT_EQ(offsetIn(*pkd.fields().duid, base), int64_t(c.size - 16));
    }
}

TEST(ItemKRVRootCertTest, SchemeWithoutIdHasSizeButCannotBeAttached)
{
    // Without a scheme id the certificate is still sized (272 bytes of metadata plus 2688 of key
    // data), but attach aborts with a message containing "no scheme id".
    auto cert = std::make_shared<data::ItemKRVRootCert>(parseAuthScheme("none,mldsa-draft1"));
    ASSERT_EQ(cert->size(), 2960u);
    EXPECT_EQ(cert->fields().root_pubkey_data->size(), 2688u);
    std::vector<unsigned char> bytes(cert->size());
    EXPECT_DEATH(cert->attach(bytes.data(), bytes.size()), "no scheme id");
}

struct LevelCase {
    const char* scheme;
    uint64_t cmnSize, signedSize, unsignedSize;
    int64_t epkAt, dataAt;
};

TEST(ItemKRVLvlXCertTest, SizesAndOffsetsPerScheme)
{
    // In every row the signed size is cmnSize plus the single trailer (560, 5200 or 4688), and the
    // unsigned size is cmnSize plus the 48-byte unsigned trailer. Data sits 64 bytes after epk and
    // ends the common block.
    const LevelCase cases[] = {
        {"rsa,none", 1232, 1792, 1280, 1104, 1168},
        {"rsa,mldsa-draft1", 3856, 9056, 3904, 3728, 3792},
        {"none,mldsa-draft1", 2784, 7472, 2832, 2656, 2720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        const auto scheme = parseAuthScheme(c.scheme);

        auto cert = std::make_shared<data::ItemKRVLvlXCert>(scheme);
        ASSERT_EQ(cert->size(), c.signedSize);
        std::vector<unsigned char> bytes(c.signedSize);
        cert->attach(bytes.data(), bytes.size());
        const auto& cmn = *cert->fields().cmn;
        const auto* base = bytes.data();
        EXPECT_EQ(cmn.size(), c.cmnSize);
        EXPECT_EQ(offsetIn(*cmn.fields().random_nonce, base), 16);
        // The certificate public key at 32 is 1072, 3696 or 2624 bytes long, which places epk at
        // 1104, 3728 or 2656.
        EXPECT_EQ(offsetIn(*cmn.fields().cert_pubkey, base), 32);
        EXPECT_EQ(offsetIn(*cmn.fields().epk, base), c.epkAt);
        EXPECT_EQ(offsetIn(*cmn.fields().data, base), c.dataAt);
        const auto& trailer = *cert->fields().auth_sgl;
        EXPECT_EQ(offsetIn(trailer, base), int64_t(c.cmnSize));
        EXPECT_EQ(offsetIn(*trailer.fields().sig->fields().ctrl_data, base), int64_t(c.cmnSize + 32));
        // The buffer starts zeroed, so sixteen zero words confirm that attach leaves the 64-byte
        // data block untouched.
        for (int w = 0; w < 16; ++w) EXPECT_EQ(cmn.fields().data->ref().word[w].get(), 0u);

        auto nosig = std::make_shared<data::ItemKRVLvlXCertNoSig>(scheme);
        ASSERT_EQ(nosig->size(), c.unsignedSize);
        std::vector<unsigned char> nbytes(c.unsignedSize);
        nosig->attach(nbytes.data(), nbytes.size());
        EXPECT_EQ(offsetIn(*nosig->fields().cmn->fields().data, nbytes.data()), c.dataAt);
        // The unsigned trailer's control data is its last 16 bytes, so it ends the buffer.
        EXPECT_EQ(offsetIn(*nosig->fields().auth_nosig->fields().sig_ctrl_data, nbytes.data()),
                  int64_t(c.unsignedSize - 16));
    }
}

}  // namespace
