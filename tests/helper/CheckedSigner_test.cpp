// Verification of written signatures and the signers that refuse to hand out one that fails it.

#include "helper/CheckedSigner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/DblkSignDouble.h"
#include "helper/Hash.h"
#include "helper/MLDSAKey.h"
#include "helper/RSAKey.h"
#include "helper/SignatureCheck.h"
#include "support/BlockVerifier.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Loads a key file from the test key directory, as a public key when isPublic is set; a failed
// load is recorded as a test failure but the key is still returned.
std::shared_ptr<helper::RSAKey> rsaKey(const std::string& name, bool isPublic = false)
{
    auto k = std::make_shared<helper::RSAKey>();
    EXPECT_EQ(k->load(testsupport::keyPath(name).c_str(), isPublic), 0);
    return k;
}

// Signs into a buffer of the full signature capacity, then trims it to the length the signer
// reports, so the result's size is the key's signature length.
Bytes rsaSign(helper::RSABase& key, const unsigned char digest[32])
{
    Bytes sig(helper::RSABase::kSignatureCapacity);
    uint64_t len = 0;
    EXPECT_EQ(key.signHash(sig.data(), &len, digest), 0);
    sig.resize(len);
    return sig;
}

// SHA-256 of the text without its terminating NUL.
Bytes digestOf(const char* text)
{
    Bytes d(32);
    helper::Hash::sha256(d.data(), text, std::strlen(text));
    return d;
}

// A signer that answers with bytes the test chose, as a misbehaving signing command would; it
// records the digest it was asked to sign.
class StubRSASigner : public helper::RSABase {
public:
    // The answer is taken once and returned on every signHash call.
    explicit StubRSASigner(Bytes answer) : answer_(std::move(answer)) {}
    // Loading always fails; the stub is used only through its answer.
    int load(const char*, bool) override { return -1; }
    int signData(unsigned char*, uint64_t*, const unsigned char*, uint64_t) override
    {
        // The checked signer must hash the data itself and pass only the digest on, so reaching
        // this marks the test failed.
        ADD_FAILURE() << "the checked signer hashes the data itself";
        return -1;
    }
    int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32]) override
    {
        // Records the digest so a test can see exactly what reached the wrapped signer.
        asked.assign(digest, digest + 32);
        // The answer must fit the caller's buffer, which the tests size at kSignatureCapacity.
        std::memcpy(sig, answer_.data(), answer_.size());
        *sigLen = answer_.size();
        return 0;
    }
    // Last digest passed to signHash.
    Bytes asked;

private:
    Bytes answer_;
};

// ML-DSA counterpart: sign replaces the buffer contents with the chosen answer and reports success
// whatever the message.
class StubPQCSigner : public helper::PQCBase {
public:
    explicit StubPQCSigner(Bytes answer) : answer_(std::move(answer)) {}
    int load(const char*, bool) override { return -1; }
    bool sign(data::Buffer& sig, const unsigned char*, size_t) override
    {
        sig.resize(answer_.size());
        sig.write(answer_.data(), answer_.size(), 0);
        return true;
    }
    // Writes nothing, so a checked signer around this stub needs its expected key from elsewhere.
    void exportPublicKey(void*) override {}

private:
    Bytes answer_;
};

// Deterministic filler: each byte depends only on its index and the seed, so equal arguments give
// equal bytes, as the unchecked-signer comparison relies on.
Bytes pseudoRandom(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(((i + seed) * 2654435761u) >> 13);
    return b;
}

}  // namespace

// The same signature verifies against the key block from each of the three sources (the public
// part of the private key file, the public key file, the block a certificate stores) and against
// nothing else.
TEST(VerifyRSAPSS, AcceptsOnlyTheSignatureOfThisDigestUnderThisKey)
{
    // 2048- and 4096-bit keys give 256- and 512-byte signatures, as the size check below requires.
    for (int bits : {2048, 4096}) {
        SCOPED_TRACE(bits);
        const std::string base = "test-rsa" + std::to_string(bits);
        auto priv = rsaKey(base + ".pem");
        const Bytes digest = digestOf("signed range");
        const Bytes sig = rsaSign(*priv, digest.data());
        ASSERT_EQ(sig.size(), static_cast<size_t>(bits / 8));

        // The public block a certificate would store, filled from the private key.
        __krv_pubrsa_key stored{};
        priv->exportPublicKey(&stored);
        const std::shared_ptr<const __krv_pubrsa_key> sources[] = {
            helper::publicKeyOf(*priv), helper::publicKeyOf(*rsaKey(base + "-pub.pem", true)),
            std::make_shared<__krv_pubrsa_key>(stored)};
        // The same signature must verify under all three sources, so they hold the same key.
        for (const auto& key : sources) EXPECT_TRUE(helper::verifyRSAPSS(*key, digest.data(), sig.data(), sig.size()));

        const __krv_pubrsa_key& key = stored;
        Bytes flipped = sig;
        // Flips one bit in the middle byte.
        flipped[flipped.size() / 2] ^= 0x01;
        const Bytes otherDigest = digestOf("another range");
        EXPECT_FALSE(helper::verifyRSAPSS(key, otherDigest.data(), sig.data(), sig.size())) << "another digest";
        EXPECT_FALSE(helper::verifyRSAPSS(key, digest.data(), flipped.data(), flipped.size())) << "flipped byte";
        // One byte short of the real signature.
        EXPECT_FALSE(helper::verifyRSAPSS(key, digest.data(), sig.data(), sig.size() - 1)) << "short";
        Bytes padded = sig;
        padded.resize(1024, 0);
        // The correct signature followed by zeros, passed as twice the key length (512 for 2048
        // bits, 1024 for 4096): extra length is refused even when the leading bytes are right.
        EXPECT_FALSE(helper::verifyRSAPSS(key, digest.data(), padded.data(), bits == 2048 ? 512 : 1024)) << "long";
        const Bytes random = pseudoRandom(sig.size(), 3);
        EXPECT_FALSE(helper::verifyRSAPSS(key, digest.data(), random.data(), random.size())) << "random bytes";
    }
    const Bytes digest = digestOf("signed range");
    // A different 2048-bit key signing the same digest.
    const Bytes other = rsaSign(*rsaKey("test-rsa2048-b.pem"), digest.data());
    EXPECT_FALSE(helper::verifyRSAPSS(*helper::publicKeyOf(*rsaKey("test-rsa2048.pem")), digest.data(), other.data(),
                                      other.size()))
        << "another key";
}

// Key blocks that hold no usable key verify nothing, even a signature made by the real key.
TEST(VerifyRSAPSS, KeyBlocksWithoutAUsableKeyVerifyNothing)
{
    auto priv = rsaKey("test-rsa2048.pem");
    const Bytes digest = digestOf("signed range");
    const Bytes sig = rsaSign(*priv, digest.data());
    __krv_pubrsa_key good{};
    priv->exportPublicKey(&good);
    ASSERT_TRUE(helper::verifyRSAPSS(good, digest.data(), sig.data(), sig.size()));

    // Each case spoils one copy of the good block: the template fill sets everything from n_words
    // to the end to 0xFF, sizeof k - 16 leaving the 16 bytes before n_words; the others clear the
    // block, flip the type label's low bit, change the size word or word count, make the exponent
    // even, or flip one modulus bit.
    const struct {
        const char* name;
        void (*spoil)(__krv_pubrsa_key&);
    } cases[] = {
        {"template fill (0xFF after the header)", [](__krv_pubrsa_key& k) { std::memset(&k.n_words, 0xFF, sizeof k - 16); }},
        {"all zero", [](__krv_pubrsa_key& k) { std::memset(&k, 0, sizeof k); }},
        {"wrong label", [](__krv_pubrsa_key& k) { k.hdr.type_id.set(k.hdr.type_id.get() ^ 1); }},
        {"wrong size word", [](__krv_pubrsa_key& k) { k.hdr.size.set(1071); }},
        {"96 words", [](__krv_pubrsa_key& k) { k.n_words.set(96); }},
        {"even exponent", [](__krv_pubrsa_key& k) { k.e.set(65536); }},
        {"modulus byte flipped", [](__krv_pubrsa_key& k) { k.n[17] ^= 0x40; }},
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so spoils never add up.
        __krv_pubrsa_key k = good;
        c.spoil(k);
        EXPECT_FALSE(helper::verifyRSAPSS(k, digest.data(), sig.data(), sig.size())) << c.name;
    }
}

TEST(VerifyMLDSA, AcceptsOnlyTheSignatureOfThisMessageUnderThisKey)
{
    testsupport::TempDir dir;
    const Bytes msg(64, 0x5A);
    for (int level : {2, 3, 5}) {
        SCOPED_TRACE(level);
        // One key per level from a level-dependent seed, and one from a fixed other seed for the
        // wrong-key case.
        const auto k = testsupport::makeMLDSAKey(level, Bytes(32, static_cast<unsigned char>(level)));
        const auto other = testsupport::makeMLDSAKey(level, Bytes(32, 0x77));
        // Both PEM forms are written and loaded back, so the private and public loading paths are
        // both covered.
        testsupport::writeBytes(dir.file("sk.pem"), [&] { auto t = testsupport::privateKeyPem(k); return Bytes(t.begin(), t.end()); }());
        testsupport::writeBytes(dir.file("pk.pem"), [&] { auto t = testsupport::publicKeyPem(k); return Bytes(t.begin(), t.end()); }());
        auto priv = std::make_shared<helper::MLDSAKey>();
        auto pub = std::make_shared<helper::MLDSAKey>();
        ASSERT_EQ(priv->load(dir.file("sk.pem").c_str(), false), 0);
        ASSERT_EQ(pub->load(dir.file("pk.pem").c_str(), true), 0);
        data::Buffer sig;
        ASSERT_TRUE(priv->sign(sig, msg.data(), msg.size()));

        __krv_pubpqc_key stored{};
        priv->exportPublicKey(&stored);
        for (const auto& key : {helper::publicKeyOf(*priv), helper::publicKeyOf(*pub),
                                std::shared_ptr<const __krv_pubpqc_key>(std::make_shared<__krv_pubpqc_key>(stored))}) {
            EXPECT_TRUE(helper::verifyMLDSA(*key, msg.data(), msg.size(), sig.data(), sig.size()));
        }
        Bytes flipped(sig.data(), sig.data() + sig.size());
        // Flips one bit in byte 100 of the signature.
        flipped[100] ^= 0x04;
        Bytes otherMsg = msg;
        otherMsg[0] ^= 1;
        __krv_pubpqc_key otherKey = stored;
        // Keeps the stored header and level but swaps in the other key's public bytes.
        std::memcpy(otherKey.key, other.publicKey.data(), other.publicKey.size());
        __krv_pubpqc_key wrongLevel = stored;
        // Level 2 becomes 3 and any other level becomes 2, so the level never matches the key.
        wrongLevel.level = level == 2 ? 3 : 2;
        EXPECT_FALSE(helper::verifyMLDSA(stored, otherMsg.data(), otherMsg.size(), sig.data(), sig.size()));
        EXPECT_FALSE(helper::verifyMLDSA(stored, msg.data(), msg.size(), flipped.data(), flipped.size()));
        // One byte short of the real signature.
        EXPECT_FALSE(helper::verifyMLDSA(stored, msg.data(), msg.size(), sig.data(), sig.size() - 1));
        EXPECT_FALSE(helper::verifyMLDSA(otherKey, msg.data(), msg.size(), sig.data(), sig.size()));
        EXPECT_FALSE(helper::verifyMLDSA(wrongLevel, msg.data(), msg.size(), sig.data(), sig.size()));
        // Random bytes of the right length, seeded apart from the RSA case.
        const Bytes random = pseudoRandom(sig.size(), 5);
        EXPECT_FALSE(helper::verifyMLDSA(stored, msg.data(), msg.size(), random.data(), random.size()));
    }
}

// The signer's own signature passes through unchanged on both entry points; signData hashes once
// and signs that digest (the wrapped signer never sees the data).
TEST(CheckedRSASigner, PassesGoodSignaturesFromEitherEntryPoint)
{
    auto key = rsaKey("test-rsa4096.pem");
    // Wraps the key so its own public key is the expected one; the option name appears in the
    // error line a refusal prints.
    auto checked = helper::checkedAgainstOwnKey(key, "--infile-signkey-device-lvl1");
    // keyLength is in bytes: 4096 / 8 = 512.
    EXPECT_EQ(checked->keyLength(), 512u);
    __krv_pubrsa_key a{}, b{};
    key->exportPublicKey(&a);
    checked->exportPublicKey(&b);
    // The checked signer exports exactly the wrapped key's public block.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "certificates export the wrapped key";

    const char data[] = "payload, end marker, DUID, control";
    const Bytes digest = digestOf(data);
    Bytes sig(helper::RSABase::kSignatureCapacity);
    uint64_t len = 0;
    // signData on the checked signer must yield a signature over the SHA-256 of these bytes.
    ASSERT_EQ(checked->signData(sig.data(), &len, reinterpret_cast<const unsigned char*>(data), std::strlen(data)), 0);
    EXPECT_TRUE(helper::verifyRSAPSS(a, digest.data(), sig.data(), len));
    ASSERT_EQ(checked->signHash(sig.data(), &len, digest.data()), 0);
    EXPECT_TRUE(helper::verifyRSAPSS(a, digest.data(), sig.data(), len));

    // The stub returns the real key's signature of the digest, so the check passes and only the
    // recorded digest is under test.
    const auto recorder = std::make_shared<StubRSASigner>(rsaSign(*key, digest.data()));
    // Wrapped signer, option name for the error line, expected public key, and how that key is
    // named in the error line.
    helper::CheckedRSASigner viaStub(recorder, "--cmd-signpipe-device-lvl1", helper::publicKeyOf(*key), "its key");
    ASSERT_EQ(viaStub.signData(sig.data(), &len, reinterpret_cast<const unsigned char*>(data), std::strlen(data)), 0);
    // The stub was asked for the SHA-256 of the data, so signData hashed the data and called
    // signHash with the digest.
    EXPECT_EQ(recorder->asked, digest);
}

// Each fault of a signer ends the run with one line naming the signer's option and the key.
TEST(CheckedRSASigner, RefusesSignaturesThatDoNotVerify)
{
    const Bytes digest = digestOf("signed range");
    auto key = rsaKey("test-rsa2048.pem");
    const auto expected = helper::publicKeyOf(*key);
    const Bytes good = rsaSign(*key, digest.data());
    // A good 256-byte signature padded with zeros to 512 bytes.
    Bytes long512 = good;
    long512.resize(512, 0);
    const struct {
        const char* name;
        Bytes answer;
    } cases[] = {
        {"random bytes", pseudoRandom(256, 1)},
        {"another key", rsaSign(*rsaKey("test-rsa2048-b.pem"), digest.data())},
        {"a 512-byte signature in a 2048-bit chain", long512},
        {"a 4096-bit key's signature", rsaSign(*rsaKey("test-rsa4096.pem"), digest.data())},
    };
    // The whole error line, newline included; the second and fourth constructor arguments fill in
    // its option and key description.
    const std::string line = "ERROR: the signature made by --cmd-signpipe-device-lvl1 does not verify against "
                             "the public key in the device level-1 certificate\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        helper::CheckedRSASigner checked(std::make_shared<StubRSASigner>(c.answer), "--cmd-signpipe-device-lvl1", expected,
                                         "the public key in the device level-1 certificate");
        Bytes sig(helper::RSABase::kSignatureCapacity);
        uint64_t len = 0;
        // Each bad answer ends the process with code 255 and exactly this line.
        EXPECT_EXIT(checked.signHash(sig.data(), &len, digest.data()), ::testing::ExitedWithCode(255),
                    ::testing::StrEq(line));
    }
    // Nothing to check against: the answer passes as the wrapped signer gave it.
    helper::CheckedRSASigner unchecked(std::make_shared<StubRSASigner>(pseudoRandom(256, 1)), "--cmd-signpipe-device-root",
                                       nullptr, "");
    Bytes sig(helper::RSABase::kSignatureCapacity);
    uint64_t len = 0;
    // With no expected key, signHash returns 0 and hands back the random answer byte for byte.
    EXPECT_EQ(unchecked.signHash(sig.data(), &len, digest.data()), 0);
    EXPECT_EQ(Bytes(sig.begin(), sig.begin() + static_cast<long>(len)), pseudoRandom(256, 1));
}

TEST(CheckedPQCSigner, PassesItsOwnSignaturesAndRefusesOthers)
{
    testsupport::TempDir dir;
    // A level-3 key from a fixed seed, written as PEM and loaded as a private key.
    const auto k = testsupport::makeMLDSAKey(3, Bytes(32, 0x31));
    const auto text = testsupport::privateKeyPem(k);
    testsupport::writeBytes(dir.file("sk.pem"), Bytes(text.begin(), text.end()));
    auto key = std::make_shared<helper::MLDSAKey>();
    ASSERT_EQ(key->load(dir.file("sk.pem").c_str(), false), 0);
    const Bytes msg(64, 0xC3);

    auto checked = helper::checkedAgainstOwnKey(std::shared_ptr<helper::PQCBase>(key), "--infile-signkey-device-lvl1-pqc");
    data::Buffer sig;
    ASSERT_TRUE(checked->sign(sig, msg.data(), msg.size()));
    // The wrapped key's own signature passes the check and verifies under its public block.
    EXPECT_TRUE(helper::verifyMLDSA(*helper::publicKeyOf(*key), msg.data(), msg.size(), sig.data(), sig.size()));

    __krv_pubpqc_key otherKey{};
    const auto other = testsupport::makeMLDSAKey(3, Bytes(32, 0x32));
    key->exportPublicKey(&otherKey);
    // A public block exported from this key with the key bytes replaced by another seed's key, so
    // the level is right but the key is not.
    std::memcpy(otherKey.key, other.publicKey.data(), other.publicKey.size());
    helper::CheckedPQCSigner wrongKey(key, "--infile-signkey-chipset-root-pqc",
                                      std::make_shared<__krv_pubpqc_key>(otherKey),
                                      "root key slot 0 of --infile-pubkey-chipset-root-0-pqc");
    // The real key's signature fails against the other key, so the run ends with the slot
    // description in the message.
    EXPECT_EXIT(wrongKey.sign(sig, msg.data(), msg.size()), ::testing::ExitedWithCode(255),
                ::testing::StrEq("ERROR: the signature made by --infile-signkey-chipset-root-pqc does not verify against "
                                 "root key slot 0 of --infile-pubkey-chipset-root-0-pqc\n"));
    // 3309 pseudo-random bytes, which do not verify under the real key; only part of the message
    // is matched.
    helper::CheckedPQCSigner garbage(std::make_shared<StubPQCSigner>(pseudoRandom(3309, 2)), "--infile-signkey-device-lvl1-pqc",
                                     helper::publicKeyOf(*key), "the public key of --infile-signkey-device-lvl1-pqc");
    EXPECT_EXIT(garbage.sign(sig, msg.data(), msg.size()), ::testing::ExitedWithCode(255),
                ::testing::HasSubstr("--infile-signkey-device-lvl1-pqc does not verify"));
}

// Through a doubly signed block both sets are checked; both reach the signer through signHash, the
// first with the digest of the block's bytes, the second with the digest resumed from the embedded
// partial state.
TEST(CheckedSigners, GuardBothSignatureSetsOfADataBlock)
{
    // Both sets rsa,none.
    data::KRVScheme scheme;
    scheme.chipset = data::parseAuthScheme("rsa,none");
    scheme.device = data::parseAuthScheme("rsa,none");
    auto chipset = rsaKey("test-rsa2048.pem");
    auto device = rsaKey("test-rsa2048-b.pem");
    // Builds, fills and signs one double block and returns its bytes; the first set is signed by
    // the checked chipset signer, the second by the signer under test. The checksum is updated
    // last, so it covers both signature sets.
    const auto run = [&](std::shared_ptr<helper::RSABase> second) {
        helper::DblkSignDouble block(scheme, true, true);
        // Storage for a 4096-byte payload together with nonce, trailer and checksum, as sizeFor
        // reports.
        block.allocate(block.sizeFor(4096));
        block.setDUID(texts::DUID_BLOB_BL2);
        block.finishTrailer(true);
        block.sign({helper::checkedAgainstOwnKey(chipset, "--infile-signkey-chipset-lvl1"), nullptr}, {});
        block.signSecond({second, nullptr}, {});
        block.updateChecksum();
        return Bytes(block.start(), block.start() + block.length());
    };
    // Signers whose signatures pass: the block carries both, and they verify under the independent
    // block verifier with the two key files.
    const Bytes good = run(helper::checkedAgainstOwnKey(device, "--infile-signkey-device-lvl1"));
    testsupport::VerifyInput in;
    // One key per signature set, in set order: chipset key, then device key.
    in.sets = {testsupport::privateRsaKey(testsupport::keyPath("test-rsa2048.pem")),
               testsupport::privateRsaKey(testsupport::keyPath("test-rsa2048-b.pem"))};
    in.duidLabel = texts::DUID_BLOB_BL2;
    // Checks the block against a dual spec with checksum and nonce on, as the block was built.
    const auto report = testsupport::verifyBlock(good, testsupport::BlockSpec::dual(scheme, true, true), in);
    EXPECT_TRUE(report.ok()) << report.describe();
    ASSERT_EQ(report.sets.size(), 2u);
    // Both sets had their RSA signatures checked, not skipped.
    EXPECT_TRUE(report.sets[0].rsaChecked && report.sets[1].rsaChecked);
    // A device signer that signs with the chipset key, checked against the device key.
    EXPECT_EXIT(run(std::make_shared<helper::CheckedRSASigner>(chipset, "--cmd-signpipe-device-lvl1",
                                                               helper::publicKeyOf(*device), "the device key")),
                ::testing::ExitedWithCode(255),
                ::testing::StrEq("ERROR: the signature made by --cmd-signpipe-device-lvl1 does not verify against the "
                                 "device key\n"));
}
