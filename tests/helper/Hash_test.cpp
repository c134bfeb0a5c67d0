/*
 * Checks the SHA-256 helper against a reference digest of 200 fixed bytes, computed both in one
 * shot and resumed from an exported partial record at many split points. The record tests fix its
 * layout: a common header, a byte total in two words, the eight state words, and a 72-byte buffer
 * holding only the bytes not yet compressed, padded with zeros. Import accepts a record when its
 * magic and type id match and ends the run otherwise. Misuse of a context also ends the run, with
 * fixed messages. The common-header helper is checked for its type id and DUID derivation.
 */
#include "helper/Hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "helper/CmnHdr.h"
#include "support/Bytes.h"
#include "support/Hex.h"

using testsupport::exactly;
using testsupport::fromHex;
using testsupport::toHex;

namespace {

// 200 bytes, hashed one-shot by Python's hashlib: sha256 below.
std::vector<unsigned char> input() { return testsupport::hashTestInput(); }
const char* kSha256Of200 = "44cae5223d431caed4a9e32271d6abf17c3f2f4abac45fcdb48a99fcc6072a09";

// Hashes the first n bytes, then exports. The record is pre-filled with 0xAA, so any byte the
// export skipped would show as 0xAA rather than pass as zero.
sha256_partial_t exportAfter(const std::vector<unsigned char>& d, size_t n)
{
    helper::Hash h;
    h.init();
    h.update(d.data(), n);
    sha256_partial_t rec;
    std::memset(&rec, 0xAA, sizeof rec);  // export must not leave stale bytes
    h.exportPartial(&rec);
    return rec;
}

}  // namespace

TEST(Hash, OneShotMatchesReference)
{
    auto d = input();
    unsigned char out[32];
    helper::Hash::sha256(out, d.data(), d.size());
    EXPECT_EQ(toHex(out, 32), kSha256Of200);
}

TEST(Hash, ResumeFromPartialGivesOneShotDigest)
{
    auto d = input();
    // The split points sit on both sides of the 64-byte compression block and the 72-byte record
    // buffer, plus the empty and the full input.
    for (size_t split : {0, 1, 63, 64, 65, 71, 72, 73, 100, 200}) {
        SCOPED_TRACE(split);
        sha256_partial_t rec = exportAfter(d, split);
        helper::Hash g;
        g.init();
        g.importPartial(&rec);
        g.update(d.data() + split, d.size() - split);
        unsigned char out[32];
        g.finish(out);
        EXPECT_EQ(toHex(out, 32), kSha256Of200);
    }
}

TEST(Hash, RecordContents)
{
    auto d = input();
    sha256_partial_t rec = exportAfter(d, 0);
    // "#QZR", the first 4 bytes of SHA-256("SHA256 PARTIAL RESULT"), 0, 128
    EXPECT_EQ(toHex(reinterpret_cast<unsigned char*>(&rec.hdr), 16), "23515a5295c8af9a0000000080000000");
    EXPECT_EQ(rec.total_lo.get(), 0u);
    EXPECT_EQ(rec.total_hi.get(), 0u);
    const uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // With nothing hashed, the state words are the standard SHA-256 initial values.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(rec.state[i].get(), iv[i]);
    EXPECT_EQ(std::vector<unsigned char>(rec.buffer, rec.buffer + 72), std::vector<unsigned char>(72, 0));

    rec = exportAfter(d, 100);
    EXPECT_EQ(rec.total_lo.get(), 100u);
    EXPECT_EQ(rec.total_hi.get(), 0u);
    // After 100 bytes, one 64-byte block has been compressed, so bytes 64..99 (36 of them) are
    // pending and the rest of the buffer is zero.
    EXPECT_EQ(0, std::memcmp(rec.buffer, d.data() + 64, 36));
    EXPECT_EQ(std::vector<unsigned char>(rec.buffer + 36, rec.buffer + 72), std::vector<unsigned char>(36, 0));

    // After 130 bytes the context still holds bytes of the block before; only 2 are pending.
    helper::Hash h;
    h.init();
    h.update(d.data(), 100);
    h.update(d.data() + 100, 30);
    h.exportPartial(&rec);
    // After 130 bytes, two blocks (128 bytes) are compressed, leaving d[128] and d[129] pending;
    // export writes only those and zeroes the remaining 70.
    EXPECT_EQ(rec.total_lo.get(), 130u);
    EXPECT_EQ(0, std::memcmp(rec.buffer, d.data() + 128, 2));
    EXPECT_EQ(std::vector<unsigned char>(rec.buffer + 2, rec.buffer + 72), std::vector<unsigned char>(70, 0));
}

TEST(Hash, ImportChecksOnlyMagicAndTypeId)
{
    auto d = input();
    sha256_partial_t good = exportAfter(d, 100);
    {
        sha256_partial_t rec = good;
        rec.hdr.size.set(7);  // the size word is not checked
        helper::Hash g;
        g.init();
        g.importPartial(&rec);
        g.update(d.data() + 100, 100);
        unsigned char out[32];
        g.finish(out);
        EXPECT_EQ(toHex(out, 32), kSha256Of200);
    }
    // Flipping any bit in the first 8 bytes (the magic, then the type id) must end the run.
    for (int byte = 0; byte < 8; ++byte) {
        SCOPED_TRACE(byte);
        sha256_partial_t rec = good;
        reinterpret_cast<unsigned char*>(&rec)[byte] ^= 0x01;
        EXPECT_EXIT(
            {
                helper::Hash g;
                g.init();
                g.importPartial(&rec);
            },
            ::testing::ExitedWithCode(255), exactly("ERROR: invalid SHA256 partial result\n"));
    }
}

TEST(Hash, MisuseMessages)
{
    EXPECT_EXIT(
        {
            helper::Hash g;
            g.init();
            g.importPartial(nullptr);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: NULL pointer of sha256_partial_t\n"));
    // Update without a prior init fails as a null context, so only init creates the context.
    EXPECT_EXIT(
        {
            helper::Hash g;
            g.update("x", 1);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: NULL sha256 context\n"));
}

TEST(CmnHdr, TypeIdAndDuid)
{
    unsigned char hdr[8];
    helper::CmnHdr::write(hdr, "QZR: PUBLIC RSA KEY");
    // The type id is bytes 4..7 of the header read little-endian: 3a 4e ad c2 gives 0xc2ad4e3a.
    EXPECT_EQ(toHex(hdr, 8), "23515a523a4eadc2");
    EXPECT_EQ(helper::CmnHdr::typeId("QZR: PUBLIC RSA KEY"), 0xc2ad4e3au);

    unsigned char h[32], duid[16];
    helper::CmnHdr::duidHash(h, "DUID/BLOB: BL2");
    helper::CmnHdr::duid(duid, "DUID/BLOB: BL2");
    // The DUID is the first 16 bytes of the 32-byte DUID hash.
    EXPECT_EQ(toHex(h, 32), "76b0459e4543c3a010a472daefdacbf6da7eeaf015542bd0b15d3f42750d48c4");
    EXPECT_EQ(toHex(duid, 16), "76b0459e4543c3a010a472daefdacbf6");
}
