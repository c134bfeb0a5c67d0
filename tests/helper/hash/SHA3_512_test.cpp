/*
 * Checks that a SHA3-512 hasher can export its absorbed state as a fixed record after any prefix
 * of the input, and that a fresh hasher importing that record finishes to the one-shot digest. It
 * also checks the record's header and fields, that each corrupted field makes the import end the
 * process, and that finish resizes its output to 64 bytes.
 */
#include "helper/hash/SHA3_512.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/Bytes.h"
#include "support/Hex.h"

using helper::hash::SHA3_512;
using testsupport::exactly;
using testsupport::toHex;

namespace {

std::vector<unsigned char> input() { return testsupport::hashTestInput(); }
// Python hashlib.sha3_512 of input().
const char* kSha3Of200 =
    "959e1d35796a0ad462bd0e5821e0111705c9e4011f4d78321a2c38952ccdf0aa"
    "cbeacd2a147bb0d9c227a4e00f55365c630ef64201d97b1ee4c7e4d33cf6b8c3";

// Hashes the first n bytes and exports into a record pre-filled with 0xAA, so a byte the export
// leaves unwritten shows up as 0xAA instead of passing the zero checks by chance.
__sha3_512_partial exportAfter(const std::vector<unsigned char>& d, size_t n)
{
    SHA3_512 h;
    h.update(d.data(), n);
    __sha3_512_partial rec;
    std::memset(&rec, 0xAA, sizeof rec);
    h.exportPartial(&rec);
    return rec;
}

}  // namespace

TEST(SHA3_512, ResumeFromPartialGivesOneShotDigest)
{
    auto d = input();
    // The splits cover an empty prefix, points around 64, the 72-byte block edge (71, 72, 73),
    // mid-block and 200, so the resume starts from an empty, a partly filled and a just-absorbed
    // block.
    for (size_t split : {0, 1, 63, 64, 65, 71, 72, 73, 100, 200}) {
        SCOPED_TRACE(split);
        __sha3_512_partial rec = exportAfter(d, split);
        SHA3_512 g;
        g.importPartial(&rec);
        g.update(d.data() + split, d.size() - split);
        data::Buffer out;
        g.finish(out);
        EXPECT_EQ(toHex(out.data(), out.size()), kSha3Of200);
    }
}

TEST(SHA3_512, RecordContents)
{
    auto d = input();
    for (size_t n : {0, 100}) {
        SCOPED_TRACE(n);
        __sha3_512_partial rec = exportAfter(d, n);
        // "#QZR", the first 4 bytes of SHA-256("SHA3-512 PARTIAL RESULT"), 0, 256
        EXPECT_EQ(toHex(reinterpret_cast<unsigned char*>(&rec.hdr), 16), "23515a525969608d0000000000010000");
        // Only the tail that has not yet filled a 72-byte block counts, so after 100 bytes one
        // block is absorbed and the index is 100 % 72 = 28.
        EXPECT_EQ(rec.index.get(), n % 72);
        EXPECT_EQ(rec.olen.get(), 64u);
        EXPECT_EQ(rec.max_block_size.get(), 72u);
        EXPECT_EQ(std::vector<unsigned char>(rec.zero, rec.zero + 32), std::vector<unsigned char>(32, 0));
        bool allZero = true;
        for (auto& w : rec.state) allZero = allZero && w.get() == 0;
        // The state words change only once a full block is absorbed, so they are all zero at n = 0
        // and not all zero at n = 100.
        EXPECT_EQ(allZero, n == 0);
    }
}

TEST(SHA3_512, ImportRefusals)
{
    auto good = exportAfter(input(), 100);
    // Each case changes one field of a valid record; index 72 is refused at the block size itself,
    // and 0xFFFFFFFF checks the top of the range.
    const std::vector<std::pair<const char*, std::function<void(__sha3_512_partial&)>>> cases = {
        {"magic", [](__sha3_512_partial& r) { r.hdr.magic.bytes[0] ^= 1; }},
        {"type id", [](__sha3_512_partial& r) { r.hdr.type_id.bytes[3] ^= 0x80; }},
        {"output length", [](__sha3_512_partial& r) { r.olen.set(32); }},
        {"SHA3-256 block size", [](__sha3_512_partial& r) { r.max_block_size.set(136); }},
        {"index 72", [](__sha3_512_partial& r) { r.index.set(72); }},
        {"index 0xFFFFFFFF", [](__sha3_512_partial& r) { r.index.set(0xFFFFFFFF); }},
    };
    for (const auto& [name, mutate] : cases) {
        SCOPED_TRACE(name);
        __sha3_512_partial rec = good;
        mutate(rec);
        // EXPECT_EXIT runs the block in a child process, which must exit with code 255 and exactly
        // this message.
        EXPECT_EXIT(
            {
                SHA3_512 g;
                g.importPartial(&rec);
                g.update("x", 1);
                data::Buffer out;
                g.finish(out);
            },
            ::testing::ExitedWithCode(255), exactly("ERROR: invalid SHA3-512 partial result\n"));
    }
}

TEST(SHA3_512, FinishSizesTheBuffer)
{
    for (size_t initial : {0, 100}) {
        SHA3_512 h;
        data::Buffer out(initial);
        h.finish(out);
        // The output ends up 64 bytes long whether it starts empty or larger.
        EXPECT_EQ(out.size(), 64u);
    }
}
