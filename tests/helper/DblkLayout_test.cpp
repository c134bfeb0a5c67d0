// Layout of data blocks: where every part lies for each kind, scheme and nonce/checksum choice,
// and the refusals of the block operations that do not involve signers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "helper/DblkBase.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignNone.h"
#include "helper/DblkSignSingle.h"
#include "helper/Hash.h"
#include "helper/ProtKey.h"
#include "support/Hex.h"

namespace {

using testsupport::exactly;
// Expected value for a part a kind or choice leaves out; offsetOf returns it for a null pointer.
constexpr long kAbsent = -1;

// Plain builds a DblkBase, None a DblkSignNone, Single a DblkSignSingle, Double a DblkSignDouble,
// as makeBlock shows.
enum class Kind { Plain, None, Single, Double };

struct LayoutCase {
    const char* name;
    Kind kind;
    const char* chipset;  // scheme of the (first) set
    const char* device;   // scheme of the second set (Double only)
    // Whether the block starts with a 16-byte nonce.
    bool nonce;
    // Whether the block ends with a 32-byte checksum.
    bool checksum;
    // Payload length passed to sizeFor.
    uint64_t payload;
    // Expected offsets from the block start (kAbsent: no such part).
    uint64_t size;
    // End marker offset, also the base for the DUID (+16) and first control (+32); e.g.
    // single_rsa: 16 nonce + 64 payload = 80, DUID 96, control 112, RSA 128 to 640, checksum 640,
    // size 672.
    long endMarker;
    long rsa1, pqc1, ctrl2, rsa2, pqc2;
    long checksumAt;
    // Length covered by encryption from the block start: nonce, payload and any end marker, e.g.
    // 16 + 64 + 16 = 96 for single_rsa.
    uint64_t encrypted;
};

// Offsets worked out by hand from the layout rules: nonce 16, end marker 16, DUID 16, control 16,
// RSA area 512, ML-DSA area 4640, checksum 32.
const LayoutCase kLayouts[] = {
    {"plain_nonce_checksum", Kind::Plain, "", "", true, true, 64, 112, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, 80, 80},
    {"plain_checksum_only", Kind::Plain, "", "", false, true, 64, 96, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, 64, 64},
    {"plain_bare", Kind::Plain, "", "", false, false, 64, 64, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, 64},
    {"nosig_4096", Kind::None, "", "", true, true, 4096, 4192, 4112, kAbsent, kAbsent, kAbsent, kAbsent, kAbsent, 4160, 4128},
    {"single_rsa", Kind::Single, "rsa,none", "", true, true, 64, 672, 80, 128, kAbsent, kAbsent, kAbsent, kAbsent, 640, 96},
    {"single_rsa_mldsa", Kind::Single, "rsa,mldsa-draft1", "", true, true, 64, 5312, 80, 128, 640, kAbsent, kAbsent, kAbsent, 5280, 96},
    {"single_mldsa_bare", Kind::Single, "none,mldsa-draft1", "", false, false, 64, 4752, 64, kAbsent, 112, kAbsent, kAbsent, kAbsent, kAbsent, 80},
    {"double_rsa_rsa", Kind::Double, "rsa,none", "rsa,none", true, true, 64, 1200, 80, 128, kAbsent, 640, 656, kAbsent, 1168, 96},
    {"double_full_rsa_nochk", Kind::Double, "rsa,mldsa-draft1", "rsa,none", true, false, 64, 5808, 80, 128, 640, 5280, 5296, kAbsent, kAbsent, 96},
    {"double_rsa_mldsaonly", Kind::Double, "rsa,none", "none,mldsa-draft1", false, true, 64, 5312, 64, 112, kAbsent, 624, kAbsent, 640, 5280, 80},
    {"double_full_full", Kind::Double, "rsa,mldsa-draft1", "rsa,mldsa-draft1", true, true, 64, 10480, 80, 128, 640, 5280, 5296, 5808, 10448, 96},
};

// Builds the block a case names with its checksum and nonce choices; Double parses both halves
// into a KRVScheme.
std::unique_ptr<helper::DblkBase> makeBlock(const LayoutCase& c)
{
    switch (c.kind) {
    case Kind::Plain: return std::make_unique<helper::DblkBase>(c.checksum, c.nonce);
    case Kind::None: return std::make_unique<helper::DblkSignNone>(c.checksum, c.nonce);
    case Kind::Single:
        return std::make_unique<helper::DblkSignSingle>(data::parseAuthScheme(c.chipset), c.checksum, c.nonce);
    case Kind::Double: {
        data::KRVScheme s;
        s.chipset = data::parseAuthScheme(c.chipset);
        s.device = data::parseAuthScheme(c.device);
        return std::make_unique<helper::DblkSignDouble>(s, c.checksum, c.nonce);
    }
    }
    return nullptr;
}

// Offset of a part from the block start, or kAbsent when the block gives no pointer for it.
long offsetOf(const unsigned char* p, const unsigned char* start) { return p == nullptr ? kAbsent : p - start; }

class DblkLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DblkLayout, PartsLieWhereTheRulesPutThem)
{
    const LayoutCase& c = GetParam();
    auto block = makeBlock(c);
    // sizeFor gives the whole block length before anything is attached, so the vector can be sized
    // from it.
    ASSERT_EQ(block->sizeFor(c.payload), c.size);
    std::vector<unsigned char> bytes(c.size);
    // Attached to the test's own vector instead of allocated storage, so offsets are taken from
    // its start.
    block->attach(bytes.data(), bytes.size());
    const unsigned char* s = bytes.data();

    // The payload follows the nonce directly, or starts the block without one.
    EXPECT_EQ(block->payload() - s, c.nonce ? 16 : 0);
    EXPECT_EQ(block->payloadLength(), c.payload);
    EXPECT_EQ(offsetOf(block->checksum(), s), c.checksumAt);
    EXPECT_EQ(block->encryptedLength(), c.encrypted);

    // Single and Double blocks cast to DblkSignNone too, since their rows give end marker offsets;
    // plain blocks compare kAbsent.
    auto* none = dynamic_cast<helper::DblkSignNone*>(block.get());
    EXPECT_EQ(none ? offsetOf(none->endMarker(), s) : kAbsent, c.endMarker);
    if (none) {
        EXPECT_EQ(none->duidField() - s, c.endMarker + 16);
    }

    long rsa1 = kAbsent, pqc1 = kAbsent, ctrl2 = kAbsent, rsa2 = kAbsent, pqc2 = kAbsent;
    if (auto* single = dynamic_cast<helper::DblkSignSingle*>(block.get())) {
        auto& sig = *single->trailerItem()->fields().sig;
        // The first control follows the end marker and the DUID.
        EXPECT_EQ(offsetOf(sig.fields().ctrl_data->data(), s), c.endMarker + 32);
        rsa1 = offsetOf(sig.fields().sigrsa->data(), s);
        pqc1 = offsetOf(sig.fields().sigpqc->data(), s);
    }
    // Double blocks also pass the Single cast above, so rsa1 and pqc1 are filled for them as well.
    if (auto* dbl = dynamic_cast<helper::DblkSignDouble*>(block.get())) {
        auto& sig2 = *dbl->doubleTrailerItem()->fields().sig_2nd;
        // The second set has its own control, then RSA and ML-DSA areas; e.g. double_rsa_rsa:
        // first RSA 128 to 640, control 640, RSA 656 to 1168, checksum 1168.
        ctrl2 = offsetOf(sig2.fields().ctrl_data->data(), s);
        rsa2 = offsetOf(sig2.fields().sigrsa->data(), s);
        pqc2 = offsetOf(sig2.fields().sigpqc->data(), s);
        // The first set is the same bytes through either trailer item.
        EXPECT_EQ(dbl->doubleTrailerItem()->fields().authdata->fields().sig->fields().ctrl_data->data(),
                  dbl->trailerItem()->fields().sig->fields().ctrl_data->data());
    }
    EXPECT_EQ(rsa1, c.rsa1);
    EXPECT_EQ(pqc1, c.pqc1);
    EXPECT_EQ(ctrl2, c.ctrl2);
    EXPECT_EQ(rsa2, c.rsa2);
    EXPECT_EQ(pqc2, c.pqc2);
}

// Each instance is named after its case.
INSTANTIATE_TEST_SUITE_P(AllKinds, DblkLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DblkTrailer, FinishTrailerWritesDuidMarkerAndDefaultControls)
{
    data::KRVScheme s;
    s.chipset = data::parseAuthScheme("rsa,none");
    s.device = data::parseAuthScheme("rsa,none");
    // Double block with checksum and nonce over rsa,none halves.
    helper::DblkSignDouble block(s, true, true);
    block.allocate(block.sizeFor(32));
    // The DUID is set before finishTrailer, which writes its hash.
    block.setDUID("DUID/BLOB: BL2");
    block.finishTrailer(true);
    const unsigned char* t = block.endMarker();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t), 16), "DBLK_PAYLOAD_END");
    // SHA-256("DUID/BLOB: BL2"), first half, computed independently.
    unsigned char duid[32];
    // 14 bytes: the DUID text without a terminator.
    helper::Hash::sha256(duid, "DUID/BLOB: BL2", 14);
    EXPECT_EQ(testsupport::toHex(t + 16, 16), testsupport::toHex(duid, 16));
    const std::string defaultCtrl = "00000000ffffffff00000000ffffffff";
    EXPECT_EQ(testsupport::toHex(t + 32, 16), defaultCtrl);
    // The second control sits after the first control (16) and the 512-byte RSA area.
    EXPECT_EQ(testsupport::toHex(t + 32 + 16 + 512, 16), defaultCtrl);

    // Without the first control only the second set's control is written.
    helper::DblkSignDouble other(s, false, false);
    other.allocate(other.sizeFor(16));
    other.finishTrailer(false);
    // The first control stays all zeros after finishTrailer(false).
    EXPECT_EQ(testsupport::toHex(other.endMarker() + 32, 16), std::string(32, '0'));
    EXPECT_EQ(testsupport::toHex(other.endMarker() + 32 + 16 + 512, 16), defaultCtrl);
}

TEST(DblkBaseOps, NonceChecksumAndEncryptionRange)
{
    // Both blocks with checksum and nonce around a 16-byte payload.
    helper::DblkSignNone a(true, true), b(true, true);
    a.allocate(a.sizeFor(16));
    b.allocate(b.sizeFor(16));
    // A null nonce asks for a random one; equal 16 bytes in both blocks fail the test.
    a.setNonce(nullptr);
    b.setNonce(nullptr);
    EXPECT_NE(std::memcmp(a.start(), b.start(), 16), 0) << "two random nonces";
    const unsigned char given[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    a.setNonce(given);
    EXPECT_EQ(std::memcmp(a.start(), given, 16), 0);

    // Encryption touches the nonce, the payload and the end marker only.
    a.setDUID("DUID/TEST");
    a.finishTrailer(true);
    std::vector<unsigned char> before(a.start(), a.start() + a.length());
    // A 256-bit key with every byte 0x5A, fixed for the test.
    helper::ProtKey key(256);
    std::memset(key.key(), 0x5A, 32);
    a.encrypt(key);
    EXPECT_TRUE(a.encrypted());
    std::vector<unsigned char> after(a.start(), a.start() + a.length());
    // The first 48 bytes: 16 nonce, 16 payload, 16 end marker.
    EXPECT_NE(std::vector<unsigned char>(before.begin(), before.begin() + 48),
              std::vector<unsigned char>(after.begin(), after.begin() + 48));
    EXPECT_EQ(std::vector<unsigned char>(before.begin() + 48, before.end()),
              std::vector<unsigned char>(after.begin() + 48, after.end()));
    std::vector<unsigned char> plain(48);
    // Decrypting with the same key gives back the plain bytes.
    key.decrypt(after.data(), plain.data(), 48);
    EXPECT_EQ(plain, std::vector<unsigned char>(before.begin(), before.begin() + 48));

    // The checksum is taken after encryption, over everything before the last 32 bytes, which the
    // hash below recomputes.
    a.updateChecksum();
    unsigned char sum[32];
    helper::Hash::sha256(sum, a.start(), a.length() - 32);
    EXPECT_EQ(std::memcmp(sum, a.checksum(), 32), 0);
}

TEST(DblkBaseOps, Refusals)
{
    // Nonce off, so setNonce has no nonce field to write and exits.
    EXPECT_EXIT(
        {
            helper::DblkSignNone block(true, false);
            block.allocate(block.sizeFor(16));
            block.setNonce(nullptr);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: nonce buffer does not exit\n"));
    // A plain DblkBase has no trailer, so finishTrailer, writeDUID and writeEndMarker each exit
    // with the same line.
    EXPECT_EXIT(
        {
            helper::DblkBase block(true, false);
            block.allocate(64);
            block.finishTrailer(true);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: shall not be here\n"));
    EXPECT_EXIT(
        {
            helper::DblkBase block(true, false);
            block.allocate(64);
            block.writeDUID();
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: shall not be here\n"));
    EXPECT_EXIT(
        {
            helper::DblkBase block(true, false);
            block.allocate(64);
            block.writeEndMarker();
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: shall not be here\n"));
    // Checksum off, so updateChecksum has nothing to write and exits.
    EXPECT_EXIT(
        {
            helper::DblkSignNone block(false, true);
            block.allocate(block.sizeFor(16));
            block.updateChecksum();
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: when update checksum of blob\n"));
    // A payload of 100 bytes behind a nonce does not fill whole AES blocks.
    EXPECT_EXIT(
        {
            helper::DblkSignSingle block(data::parseAuthScheme("rsa,none"), true, true);
            block.allocate(block.sizeFor(100));
            helper::ProtKey key(128);
            block.encrypt(key);
        },
        ::testing::ExitedWithCode(255), exactly("ERROR: fail on AES encrypt/decrypt\n"));
}

TEST(DblkBaseOps, RangeTooShortForTheFixedPartsIsABrokenInvariant)
{
    // One byte short of the trailer, nonce and checksum: never a wrapped payload length.
    helper::DblkSignSingle probe(data::parseAuthScheme("rsa,none"), true, true);
    // Smallest valid length: the fixed parts with an empty payload.
    const uint64_t need = probe.sizeFor(0);
    // One byte less than need cannot hold the fixed parts; attach dies with an internal error
    // message.
    EXPECT_DEATH(
        {
            helper::DblkSignSingle block(data::parseAuthScheme("rsa,none"), true, true);
            std::vector<unsigned char> bytes(need - 1);
            block.attach(bytes.data(), bytes.size());
        },
        "internal error");
    // 16 nonce + 32 checksum = 48, so 47 bytes is one short.
    EXPECT_DEATH(
        {
            helper::DblkBase block(true, true);
            std::vector<unsigned char> bytes(47);
            block.attach(bytes.data(), bytes.size());
        },
        "internal error");
    helper::DblkSignSingle exact(data::parseAuthScheme("rsa,none"), true, true);
    exact.allocate(need);
    // Exactly need bytes leaves a payload length of 0.
    EXPECT_EQ(exact.payloadLength(), 0u);
}

}  // namespace
