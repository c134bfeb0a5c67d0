// Signing data blocks with real keys, checked by the independent block verifier: one party,
// two parties (the second works from the records embedded in the block), and the refusals.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Records.h"
#include "helper/DblkSignDouble.h"
#include "helper/DblkSignSingle.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RSAKey.h"
#include "support/BlockVerifier.h"
#include "support/Hex.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"
#include "support/Schemes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::BlockSpec;
using testsupport::exactly;
using testsupport::schemePair;
using testsupport::SetKeys;
using testsupport::VerifyInput;

// The label written into each filled block's DUID and also handed to the verifier, so both sides
// expect the same DUID bytes; the tamper step in the one-party test clears it from the verifier
// input before checking.
const char* const kDuidLabel = "DUID/BLOB: TEST";

// Joins the fixtures directory with the keys folder; the named file has to be there, since
// makeParty expects its load to return 0.
std::string keyFile(const char* name) { return testsupport::fixturesDir() + "/keys/" + name; }

// Signers and the matching public keys, loaded once for the whole suite.
struct Party {
    std::shared_ptr<helper::RSAKey> rsa;
    // Kept next to the loaded key because the verifier takes the RSA key by file path, not by
    // object.
    std::string rsaPath;
    std::shared_ptr<helper::MLDSAKey> mldsa;
    // Raw public key bytes of the generated ML-DSA key, which the verifier receives directly
    // instead of through a file.
    Bytes mldsaPublic;
};

// Shared state for every suite derived from this fixture: two parties, each with an RSA key from
// the fixtures and a generated ML-DSA key. They are created and destroyed around each test suite,
// and are null outside it.
class DblkSign : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Created first because makeParty writes each party's ML-DSA PEM into this directory.
        dir_ = new testsupport::TempDir;
        chipset_ = new Party(makeParty("test-rsa2048.pem", 2, 0x11));
        // The level and seed differ from the chipset's, so the two parties get different ML-DSA
        // keys and different PEM names: mldsa2.pem and mldsa5.pem, which never overwrite each
        // other.
        device_ = new Party(makeParty("test-rsa4096.pem", 5, 0x77));
    }
    static void TearDownTestSuite()
    {
        delete chipset_;
        delete device_;
        delete dir_;
    }

    // Loads the RSA fixture, then derives an ML-DSA key of the given level from 32 copies of
    // seedByte. It writes that key's private PEM and loads it back through helper::MLDSAKey, so
    // signing goes through the same load path as any key file. A failed load is recorded as a test
    // failure but does not stop setup.
    static Party makeParty(const char* rsaName, int level, unsigned char seedByte)
    {
        Party p;
        p.rsaPath = keyFile(rsaName);
        p.rsa = std::make_shared<helper::RSAKey>();
        EXPECT_EQ(p.rsa->load(p.rsaPath.c_str(), false), 0);
        const auto key = testsupport::makeMLDSAKey(level, Bytes(32, seedByte));
        const std::string pem = dir_->file("mldsa" + std::to_string(level) + ".pem");
        const std::string text = testsupport::privateKeyPem(key);
        testsupport::writeBytes(pem, Bytes(text.begin(), text.end()));
        p.mldsa = std::make_shared<helper::MLDSAKey>();
        EXPECT_EQ(p.mldsa->load(pem.c_str(), false), 0);
        p.mldsaPublic = key.publicKey;
        return p;
    }

    // The signers and the verifier's keys of a party, as far as the scheme uses them.
    static helper::SigningKeys signers(const Party& p, const data::AuthScheme& s)
    {
        // Fields for parts the scheme lacks stay empty; for example, "none,mldsa-draft1" sets only
        // pqc.
        helper::SigningKeys k;
        if (s.hasClassic()) k.rsa = p.rsa;
        if (s.hasPQC()) k.pqc = p.mldsa;
        return k;
    }
    static SetKeys publicKeys(const Party& p, const data::AuthScheme& s)
    {
        SetKeys k;
        // The path points to the private PEM the party signed with, which is why rsaKeyIsPublic is
        // set false on every call, whatever the scheme.
        if (s.hasClassic()) k.rsaKeyPath = p.rsaPath;
        k.rsaKeyIsPublic = false;
        if (s.hasPQC()) k.mldsaPublicKey = p.mldsaPublic;
        return k;
    }

    // Fixed 32 bytes of 0xC3; the same value is passed to the verifier as in.protKey so it can
    // decrypt what encryptWithTestKey produced.
    static Bytes protKeyBytes() { return Bytes(32, 0xC3); }
    static void encryptWithTestKey(helper::DblkBase& block)
    {
        helper::ProtKey key(256);
        const Bytes k = protKeyBytes();
        // Copies all 32 bytes into the key's buffer, which therefore must hold at least 32 bytes.
        std::memcpy(key.key(), k.data(), k.size());
        block.encrypt(key);
    }

    // A fresh block over `bytes` with a patterned payload, DUID, marker, controls and nonce.
    template <typename Block>
    static void fill(Block& block, Bytes& bytes, uint64_t payload)
    {
        // sizeFor gives the whole block size for this payload length. Zero filling matters: areas
        // never written stay zero, which the "never prepared" and "no record before the first
        // signing" checks rely on.
        bytes.assign(block.sizeFor(payload), 0);
        // The block works in place on `bytes` from here on, so tests can change `bytes` directly
        // and the block sees it; `bytes` must not be resized while the block is attached.
        block.attach(bytes.data(), bytes.size());
        // Byte i is (i*7+1) cut to 8 bits, so the payload is not uniform; for example, i=0 gives
        // 1, i=36 gives 253 and i=37 gives 260, which wraps to 4.
        for (uint64_t i = 0; i < block.payloadLength(); ++i) block.payload()[i] = static_cast<unsigned char>(i * 7 + 1);
        block.setDUID(kDuidLabel);
        block.finishTrailer(true);
        // Only blocks built with a nonce get one; some cases build blocks without one.
        if (block.hasNonce()) block.setNonce(nullptr);
    }

    // Raw pointers owned by the fixture and deleted in TearDownTestSuite; tests only read through
    // them.
    static inline testsupport::TempDir* dir_ = nullptr;
    static inline Party* chipset_ = nullptr;
    static inline Party* device_ = nullptr;
};

// `device` is unused when `dual` is false; `nonce` and `checksum` go both to the block constructor
// and to the BlockSpec, so the two layouts agree.
struct SignCase {
    const char* name;
    bool dual;
    const char* chipset;
    const char* device;
    bool nonce;
    bool checksum;
};

// Each block option is switched off in at least one case: the checksum in double_full_full, and
// the nonce in single_mldsa_only and double_rsa_then_mldsa_only.
const SignCase kSignCases[] = {
    {"single_rsa", false, "rsa,none", "", true, true},
    {"single_rsa_mldsa", false, "rsa,mldsa-draft1", "", true, true},
    {"single_mldsa_only", false, "none,mldsa-draft1", "", false, true},
    {"double_rsa_rsa", true, "rsa,none", "rsa,none", true, true},
    {"double_full_full", true, "rsa,mldsa-draft1", "rsa,mldsa-draft1", true, false},
    {"double_mldsa_only", true, "none,mldsa-draft1", "none,mldsa-draft1", true, true},
    {"double_rsa_then_mldsa_only", true, "rsa,none", "none,mldsa-draft1", false, true},
};

// Lets gtest name the case in failure output instead of dumping the struct's bytes.
void PrintTo(const SignCase& c, std::ostream* os) { *os << c.name; }

class DblkSignOneParty : public DblkSign, public ::testing::WithParamInterface<SignCase> {};

TEST_P(DblkSignOneParty, VerifiesOverPlaintextAndAfterEncryptAndChecksum)
{
    const SignCase& c = GetParam();
    // Single cases pass the chipset scheme twice; the device half is then never used, because
    // in.sets is cut to one entry.
    const data::KRVScheme s = schemePair(c.chipset, c.dual ? c.device : c.chipset);
    std::unique_ptr<helper::DblkSignSingle> block;
    // DblkSignDouble is held through a DblkSignSingle pointer, and the static_cast on the
    // signSecond line is correct only because it runs when c.dual is set.
    if (c.dual) block = std::make_unique<helper::DblkSignDouble>(s, c.checksum, c.nonce);
    else block = std::make_unique<helper::DblkSignSingle>(s.chipset, c.checksum, c.nonce);
    Bytes bytes;
    fill(*block, bytes, 96);

    // The chipset party always signs the first set; the empty braces give a default signature
    // control.
    block->sign(signers(*chipset_, s.chipset), {});
    if (c.dual) static_cast<helper::DblkSignDouble&>(*block).signSecond(signers(*device_, s.device), {});

    const BlockSpec spec = c.dual ? BlockSpec::dual(s, c.checksum, c.nonce) : BlockSpec::single(s.chipset, c.checksum, c.nonce);
    VerifyInput in;
    in.sets = {publicKeys(*chipset_, s.chipset), publicKeys(*device_, s.device)};
    if (!c.dual) in.sets.resize(1);
    in.duidLabel = kDuidLabel;
    // Called after each change to the bytes in this test (signing, encryption, tampering), so
    // every verification sees a current checksum.
    if (c.checksum) block->updateChecksum();
    auto report = testsupport::verifyBlock(bytes, spec, in);
    ASSERT_TRUE(report.ok()) << report.describe();
    ASSERT_EQ(report.sets.size(), c.dual ? 2u : 1u);
    for (const auto& set : report.sets) {
        EXPECT_TRUE(set.rsaChecked || set.pqcChecked) << "every set carries at least one signature";
    }
    // Snapshot of the signed clear block, compared later with what the verifier decrypts.
    const Bytes plain = bytes;

    encryptWithTestKey(*block);
    if (c.checksum) block->updateChecksum();
    // With a 96-byte payload, the first 64 bytes must differ after encryption, showing that the
    // start of the block was encrypted.
    EXPECT_NE(Bytes(bytes.begin(), bytes.begin() + 64), Bytes(plain.begin(), plain.begin() + 64));
    in.protKey = protKeyBytes();
    report = testsupport::verifyBlock(bytes, spec, in);
    ASSERT_TRUE(report.ok()) << report.describe();
    // With a checksum, the final 32 bytes were rewritten after encrypting, so they are left out.
    // For a block of N bytes, N-32 bytes are compared; without a checksum, all N are.
    const size_t clearEnd = plain.size() - (c.checksum ? 32 : 0);
    EXPECT_EQ(Bytes(report.plain.begin(), report.plain.begin() + clearEnd), Bytes(plain.begin(), plain.begin() + clearEnd));

    // A changed signed byte (here the DUID, which stays in clear) breaks every signature.
    bytes[report.offsets.duid] ^= 1;
    in.duidLabel.clear();
    if (c.checksum) block->updateChecksum();
    report = testsupport::verifyBlock(bytes, spec, in);
    // One problem is expected per signature in the checked sets, counting each bool as 0 or 1. For
    // example, double_full_full expects 1+1+1+1=4, double_rsa_then_mldsa_only expects 1+0+0+1=2
    // and single_mldsa_only expects 0+1=1.
    EXPECT_EQ(report.problems.size(), c.dual ? (s.chipset.hasClassic() + s.chipset.hasPQC() + s.device.hasClassic() + s.device.hasPQC())
                                              : (s.chipset.hasClassic() + s.chipset.hasPQC()))
        << report.describe();
}

// Test names end in the case name, e.g. single_rsa, rather than an index.
INSTANTIATE_TEST_SUITE_P(Schemes, DblkSignOneParty, ::testing::ValuesIn(kSignCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct TwoPartyCase {
    const char* name;
    const char* chipset;
    const char* device;
};

const TwoPartyCase kTwoPartyCases[] = {
    {"rsa_rsa", "rsa,none", "rsa,none"},
    {"full_full", "rsa,mldsa-draft1", "rsa,mldsa-draft1"},
    {"mldsa_only_both", "none,mldsa-draft1", "none,mldsa-draft1"},
};

void PrintTo(const TwoPartyCase& c, std::ostream* os) { *os << c.name; }

class DblkSignTwoParties : public DblkSign, public ::testing::WithParamInterface<TwoPartyCase> {};

TEST_P(DblkSignTwoParties, SecondPartySignsFromTheEmbeddedRecordsWithoutThePayload)
{
    const TwoPartyCase& c = GetParam();
    // Both two-party tests use blocks with a checksum and a nonce, matching the spec built here.
    const data::KRVScheme s = schemePair(c.chipset, c.device);
    const BlockSpec spec = BlockSpec::dual(s, true, true);

    // First party: chipset set only, then encrypt and checksum.
    Bytes bytes;
    helper::DblkSignDouble first(s, true, true);
    fill(first, bytes, 128);
    // Only the chipset set is signed here; the device set is left holding the records a second
    // party continues from.
    first.sign(signers(*chipset_, s.chipset), {});
    const Bytes plain = bytes;
    encryptWithTestKey(first);
    first.updateChecksum();

    VerifyInput in;
    in.sets = {publicKeys(*chipset_, s.chipset)};
    in.protKey = protKeyBytes();
    in.duidLabel = kDuidLabel;
    // Tells the verifier to accept records in the second set instead of signatures at this stage.
    in.expectPartialsInSecondSet = true;
    auto report = testsupport::verifyBlock(bytes, spec, in);
    ASSERT_TRUE(report.ok()) << report.describe();
    const auto& o = report.offsets;
    // The header check is made only when the device uses RSA, because the record sits in the
    // second set's RSA area.
    if (s.device.hasClassic()) {
        // The record header: "#QZR", type id, 0, 128; then 384 zero bytes.
        EXPECT_EQ(testsupport::toHex(bytes.data() + o.sets[1].rsa, 4), "23515a52");
        EXPECT_EQ(testsupport::toHex(bytes.data() + o.sets[1].rsa + 8, 8), "0000000080000000");
    }

    // Second party: a fresh block over the encrypted bytes, with the payload scrambled to show
    // that it is not read.
    Bytes received = bytes;
    // The encrypted range is inverted before signSecond and restored after it. If signSecond read
    // those bytes, the second signature would fail to verify over the restored bytes.
    for (size_t i = 0; i < o.encryptedLength; ++i) received[i] ^= 0xFF;
    helper::DblkSignDouble second(s, true, true);
    // A new object with no state from `first`: everything it knows comes from the attached bytes.
    second.attach(received.data(), received.size());
    second.signSecond(signers(*device_, s.device), {});
    for (size_t i = 0; i < o.encryptedLength; ++i) received[i] ^= 0xFF;
    // Run after the payload is restored, so the checksum covers the bytes that are verified.
    second.updateChecksum();

    // Only the second set and the checksum changed.
    EXPECT_EQ(Bytes(received.begin(), received.begin() + o.sets[1].control),
              Bytes(bytes.begin(), bytes.begin() + o.sets[1].control));
    // The verifier now gets both parties' keys and expects real signatures in the second set.
    in.sets.push_back(publicKeys(*device_, s.device));
    in.expectPartialsInSecondSet = false;
    report = testsupport::verifyBlock(received, spec, in);
    ASSERT_TRUE(report.ok()) << report.describe();
    ASSERT_EQ(report.sets.size(), 2u);
    EXPECT_EQ(report.sets[1].rsaChecked, s.device.hasClassic());
    EXPECT_EQ(report.sets[1].pqcChecked, s.device.hasPQC());
    // Up to the end of the first set, the decrypted bytes equal the signed plaintext; the second
    // set and checksum that follow were changed by the second party.
    EXPECT_EQ(Bytes(report.plain.begin(), report.plain.begin() + o.sets[0].end),
              Bytes(plain.begin(), plain.begin() + o.sets[0].end));
}

// A block taken in with kept records is checked before a second party resumes them: the records
// are those of the clear bytes they cover (payload to the end of the first set), signed or only
// prepared; a changed byte in that range is found, one after it is not covered; an encrypted
// block's end marker no longer reads as such.
TEST_P(DblkSignTwoParties, EmbeddedRecordsMatchOnlyTheClearBytesTheyCover)
{
    const TwoPartyCase& c = GetParam();
    const data::KRVScheme s = schemePair(c.chipset, c.device);
    // Runs once with the first set signed and once with only prepareHashes, which writes records
    // without signing.
    for (const bool signedFirst : {true, false}) {
        SCOPED_TRACE(signedFirst ? "first set signed" : "first set prepared");
        Bytes bytes;
        helper::DblkSignDouble block(s, true, true);
        fill(block, bytes, 128);
        if (signedFirst) {
            block.sign(signers(*chipset_, s.chipset), {});
        } else {
            block.prepareHashes();
        }
        block.updateChecksum();
        // Offsets come from the spec and the size alone, independently of the block under test.
        const auto o = testsupport::blockOffsets(BlockSpec::dual(s, true, true), bytes.size());
        EXPECT_TRUE(block.inClear());
        EXPECT_TRUE(block.embeddedPartialsMatch());

        const struct {
            const char* what;
            size_t at;
            bool covered;
        } changes[] = {
            {"first payload byte", o.payload, true},
            {"last payload byte", o.payload + o.payloadLength - 1, true},
            {"end marker", o.endMarker + 3, true},
            {"DUID", o.duid + 15, true},
            {"last byte of the first set", o.sets[0].end - 1, true},
            {"second set's control", o.sets[1].control, false},
            {"nonce", 0, false},
        };
        for (const auto& change : changes) {
            SCOPED_TRACE(change.what);
            bytes[change.at] ^= 0x01;
            // Records match exactly when the flipped byte lies outside the covered range; the
            // table's entry at offset 0 is labelled the nonce and is not covered.
            EXPECT_EQ(block.embeddedPartialsMatch(), !change.covered);
            EXPECT_TRUE(block.inClear());
            // Each flip is undone before the next, so only one byte differs at a time.
            bytes[change.at] ^= 0x01;
        }
        // Bytes past the pending ones in the SHA-256 record's buffer are never read back: a record
        // that carries other bytes there resumes all the same.
        if (s.device.hasClassic()) {
            // Counts the covered bytes left over after whole 64-byte SHA-256 blocks. For example,
            // a covered range of 1000 bytes gives 1000 % 64 = 40, so the buffer byte at 56+40 is
            // ignored while the byte at 56+39 is read.
            const size_t pending = (o.sets[0].end - o.payload) % 64;
            bytes[o.sets[1].rsa + 56 + pending] ^= 0x5A;
            EXPECT_TRUE(block.embeddedPartialsMatch());
            bytes[o.sets[1].rsa + 56 + pending] ^= 0x5A;
            bytes[o.sets[1].rsa + 56 + pending - 1] ^= 0x5A;
            EXPECT_FALSE(block.embeddedPartialsMatch());
            bytes[o.sets[1].rsa + 56 + pending - 1] ^= 0x5A;
        }
        // Half the end marker damaged is still a clear block's; encryption leaves no trace of it.
        for (size_t i = 0; i < 8; ++i) bytes[o.endMarker + i] ^= 0xFF;
        EXPECT_TRUE(block.inClear());
        bytes[o.endMarker + 8] ^= 0xFF;
        EXPECT_FALSE(block.inClear());
        // Restores all nine bytes before encrypting, so the last check shows encryption alone
        // makes inClear false.
        for (size_t i = 0; i < 9; ++i) bytes[o.endMarker + i] ^= 0xFF;
        encryptWithTestKey(block);
        EXPECT_FALSE(block.inClear());
    }
}

// A taken-in block tells a device set that is signed already from one that holds records to resume,
// damaged or not, or was never prepared (zeros), in the clear and encrypted alike.
TEST_P(DblkSignTwoParties, TheSecondSetTellsWhetherItIsSignedAlready)
{
    const TwoPartyCase& c = GetParam();
    const data::KRVScheme s = schemePair(c.chipset, c.device);
    Bytes bytes;
    helper::DblkSignDouble block(s, true, true);
    fill(block, bytes, 128);
    // The second-set areas are still zero from fill.
    EXPECT_FALSE(block.secondSetSigned()) << "never prepared";
    block.sign(signers(*chipset_, s.chipset), {});
    EXPECT_FALSE(block.secondSetSigned()) << "records embedded";
    encryptWithTestKey(block);
    EXPECT_FALSE(block.secondSetSigned()) << "records embedded, encrypted";
    // Each record with its magic damaged is no signature either.
    const auto o = testsupport::blockOffsets(BlockSpec::dual(s, true, true), bytes.size());
    std::vector<size_t> records;
    if (s.device.hasClassic()) records.push_back(o.sets[1].rsa);
    if (s.device.hasPQC()) records.push_back(o.sets[1].pqc);
    // Flips the first byte of each record the device scheme uses, and restores it before signing.
    for (const size_t at : records) bytes[at] ^= 0x01;
    EXPECT_FALSE(block.secondSetSigned()) << "records damaged";
    for (const size_t at : records) bytes[at] ^= 0x01;
    block.signSecond(signers(*device_, s.device), {});
    EXPECT_TRUE(block.secondSetSigned()) << "signed";
}

INSTANTIATE_TEST_SUITE_P(Schemes, DblkSignTwoParties, ::testing::ValuesIn(kTwoPartyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DblkSign, EmptyKeysWriteTheControlZeroTheAreasAndKeepRecordsOnlyWhereASecondSetReadsThem)
{
    // A first set signed by nobody is left for a later party only in a double block, whose second
    // set continues from the partial records: there both records are kept; a single block keeps none.
    const data::KRVScheme s = schemePair("rsa,mldsa-draft1", "rsa,mldsa-draft1");
    // `make` builds a fresh block, so the same checks run for the single and the double block.
    const auto check = [](auto make, bool recordsKept) {
        auto block = make();
        Bytes bytes;
        fill(*block, bytes, 32);
        // Prefilled with 0xEE so a copy of zeros shows that the copy really wrote them.
        Bytes kept256(128, 0xEE), kept3(256, 0xEE);
        block->copySha256Partial(kept256.data());
        block->copySha3Partial(kept3.data());
        EXPECT_EQ(kept256, Bytes(128, 0)) << "no record before the first signing";
        EXPECT_EQ(kept3, Bytes(256, 0));

        auto& sig = *block->trailerItem()->fields().sig;
        // Both signature areas (512 and 4640 bytes) are filled with 0xAB, so zeros after an
        // empty-key sign prove the areas were cleared.
        std::memset(sig.fields().sigrsa->data(), 0xAB, 512);
        std::memset(sig.fields().sigpqc->data(), 0xAB, 4640);
        // The expected control: the values 1, 2 and 3 of SignatureControl as 4-byte little-endian
        // words, with an all-ones word between the first and the second.
        const unsigned char control[16] = {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 3, 0, 0, 0};
        block->sign(helper::SigningKeys{}, helper::SignatureControl{1, 2, 3});
        EXPECT_EQ(std::memcmp(sig.fields().ctrl_data->data(), control, 16), 0);
        EXPECT_EQ(Bytes(sig.fields().sigrsa->data(), sig.fields().sigrsa->data() + 512), Bytes(512, 0));
        EXPECT_EQ(Bytes(sig.fields().sigpqc->data(), sig.fields().sigpqc->data() + 4640), Bytes(4640, 0));
        block->copySha256Partial(kept256.data());
        block->copySha3Partial(kept3.data());
        if (recordsKept) {
            EXPECT_EQ(testsupport::toHex(kept256.data(), 4), "23515a52");
            EXPECT_EQ(testsupport::toHex(kept3.data(), 4), "23515a52");
        } else {
            EXPECT_EQ(kept256, Bytes(128, 0));
            EXPECT_EQ(kept3, Bytes(256, 0));
        }

        // prepareHashes gives the same records over the same bytes.
        auto again = make();
        // Attaches to the already signed bytes; matching records show that prepareHashes and sign
        // derive the same records from the same covered bytes.
        again->attach(bytes.data(), bytes.size());
        again->prepareHashes();
        Bytes again256(128), again3(256);
        again->copySha256Partial(again256.data());
        again->copySha3Partial(again3.data());
        EXPECT_EQ(again256, kept256);
        EXPECT_EQ(again3, kept3);
    };
    {
        SCOPED_TRACE("single block");
        check([&] { return std::make_unique<helper::DblkSignSingle>(s.chipset, true, true); }, false);
    }
    {
        SCOPED_TRACE("double block");
        check([&] { return std::make_unique<helper::DblkSignDouble>(s, true, true); }, true);
    }
}

TEST_F(DblkSign, SecondPassWithoutSomeSignersKeepsOrClearsItsAreas)
{
    const data::KRVScheme s = schemePair("rsa,mldsa-draft1", "rsa,mldsa-draft1");
    // This block has a checksum but no nonce.
    helper::DblkSignDouble block(s, true, false);
    Bytes bytes;
    fill(block, bytes, 64);
    block.prepareHashes();
    auto& sig2 = *block.doubleTrailerItem()->fields().sig_2nd;
    unsigned char* rsa2 = sig2.fields().sigrsa->data();
    unsigned char* pqc2 = sig2.fields().sigpqc->data();
    // Snapshots of the prepared records: the whole ML-DSA area and the first 128 bytes of the RSA
    // area.
    const Bytes record3(pqc2, pqc2 + 4640);
    const Bytes record256(rsa2, rsa2 + 128);

    // RSA signer only: the ML-DSA area keeps its record for a later party.
    const Bytes beforeRsaOnly = bytes;
    block.signSecond(helper::SigningKeys{device_->rsa, nullptr}, {});
    EXPECT_EQ(Bytes(pqc2, pqc2 + 4640), record3);
    // The RSA area now holds a signature, so its record is gone from the block.
    EXPECT_NE(Bytes(rsa2, rsa2 + 128), record256);
    Bytes kept(128);
    block.copySha256Partial(kept.data());
    EXPECT_EQ(kept, record256) << "the kept record is the one read from the block";

    // No signer at all: the RSA area ends all zero.
    bytes = beforeRsaOnly;
    block.signSecond(helper::SigningKeys{}, {});
    // With no signer, the whole 512-byte RSA area is zeroed while the ML-DSA area keeps its
    // record.
    EXPECT_EQ(Bytes(rsa2, rsa2 + 512), Bytes(512, 0));
    EXPECT_EQ(Bytes(pqc2, pqc2 + 4640), record3);
}

struct CorruptCase {
    const char* name;
    const char* device;
    bool inPqcArea;
    const char* message;
};

const CorruptCase kCorruptCases[] = {
    {"sha256", "rsa,none", false, "ERROR: invalid SHA256 partial result\n"},
    {"sha3", "none,mldsa-draft1", true, "ERROR: invalid SHA3-512 partial result\n"},
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

class DblkSignCorruptRecord : public DblkSign, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(DblkSignCorruptRecord, OneChangedHeaderByteIsRefused)
{
    const CorruptCase& c = GetParam();
    // The chipset always uses RSA only; the device scheme chooses which record, SHA-256 or
    // SHA3-512, gets corrupted.
    const data::KRVScheme s = schemePair("rsa,none", c.device);
    // Runs in a child process that must exit with 255 and print exactly the case's message.
    // Flipping byte 5 of the area changes the record header.
    EXPECT_EXIT(
        {
            helper::DblkSignDouble block(s, false, true);
            Bytes bytes;
            fill(block, bytes, 16);
            block.prepareHashes();
            auto& sig2 = *block.doubleTrailerItem()->fields().sig_2nd;
            unsigned char* area = c.inPqcArea ? sig2.fields().sigpqc->data() : sig2.fields().sigrsa->data();
            area[5] ^= 0x01;
            block.signSecond(helper::SigningKeys{}, {});
        },
        ::testing::ExitedWithCode(255), exactly(c.message));
}

INSTANTIATE_TEST_SUITE_P(Records, DblkSignCorruptRecord, ::testing::ValuesIn(kCorruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Signers that misbehave, to reach the checks around them.
class FakeRsa : public helper::RSABase {
public:
    // Signs nothing: it fills length_ bytes with 0x5C and reports length_ and result_. signHash
    // forwards to signData, ignoring the hash.
    FakeRsa(int result, uint64_t length) : result_(result), length_(length) {}
    int load(const char*, bool) override { return 0; }
    int signData(unsigned char* sig, uint64_t* sigLen, const unsigned char*, uint64_t) override
    {
        std::memset(sig, 0x5C, static_cast<size_t>(length_));
        *sigLen = length_;
        return result_;
    }
    int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char*) override { return signData(sig, sigLen, nullptr, 0); }

private:
    int result_;
    uint64_t length_;
};

class FakePqc : public helper::PQCBase {
public:
    // Only resizes the output buffer to length_ and returns result_; no signature bytes are
    // written.
    FakePqc(bool result, size_t length) : result_(result), length_(length) {}
    int load(const char*, bool) override { return 0; }
    bool sign(data::Buffer& sig, const unsigned char*, size_t) override
    {
        sig.resize(length_);
        return result_;
    }
    void exportPublicKey(void*) override {}

private:
    bool result_;
    size_t length_;
};

struct SignerFailureCase {
    const char* name;
    // true means prepareHashes then signSecond; false means a first-set sign.
    bool secondPass;
    std::shared_ptr<helper::RSABase> rsa;
    std::shared_ptr<helper::PQCBase> pqc;
    const char* message;
};

void PrintTo(const SignerFailureCase& c, std::ostream* os) { *os << c.name; }

class DblkSignSignerFailure : public DblkSign, public ::testing::WithParamInterface<SignerFailureCase> {};

TEST_P(DblkSignSignerFailure, StopsTheRunWithItsMessage)
{
    const SignerFailureCase& c = GetParam();
    const data::KRVScheme s = schemePair("rsa,mldsa-draft1", "rsa,mldsa-draft1");
    EXPECT_EXIT(
        {
            helper::DblkSignDouble block(s, true, true);
            Bytes bytes;
            fill(block, bytes, 16);
            if (c.secondPass) {
                block.prepareHashes();
                block.signSecond(helper::SigningKeys{c.rsa, c.pqc}, {});
            } else {
                block.sign(helper::SigningKeys{c.rsa, c.pqc}, {});
            }
        },
        ::testing::ExitedWithCode(255), exactly(c.message));
}

// The lengths sit past the 512-byte RSA and 4640-byte ML-DSA areas (513 and 4641 by exactly one),
// and -1 or false makes the signer itself fail.
INSTANTIATE_TEST_SUITE_P(
    Signers, DblkSignSignerFailure,
    ::testing::Values(
        SignerFailureCase{"rsa_fails", false, std::make_shared<FakeRsa>(-1, 256), nullptr,
                          "ERROR: failed when generating RSASSA-PSS signature\n"},
        SignerFailureCase{"rsa_too_long", false, std::make_shared<FakeRsa>(0, 600), nullptr,
                          "ERROR: signature size (600) > 512 bytes\n"},
        SignerFailureCase{"rsa_too_long_second", true, std::make_shared<FakeRsa>(0, 513), nullptr,
                          "ERROR: signature size (513) > 512 bytes\n"},
        SignerFailureCase{"pqc_fails", false, nullptr, std::make_shared<FakePqc>(false, 2420),
                          "ERROR: fail when generating PQC signature\n"},
        SignerFailureCase{"pqc_too_long_second", true, nullptr, std::make_shared<FakePqc>(true, 4641),
                          "ERROR: PQC signature buffer is too small (to store 4641 bytes)\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
