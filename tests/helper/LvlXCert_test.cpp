// Level certificates: layout per class and scheme, signing with the nonce zeroed (checked by the
// independent block verifier), unsigned certificates without a next-level key, and public-key
// protection checked against a key ladder computed from plain AES.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Endian.h"
#include "data/ItemKRVLvlXCert.h"
#include "data/ItemKRVLvlXCertNoSig.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/Lvl1CertCs.h"
#include "helper/LvlXCertNoSig.h"
#include "helper/LvlXCertSigned.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RSAKey.h"
#include "support/Bytes.h"
#include "support/BlockVerifier.h"
#include "support/AesReference.h"
#include "support/Hex.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;
using testsupport::slice;
using testsupport::exactly;

// The nonce follows the 16-byte common header, and the public-key blocks follow the 16-byte nonce.
constexpr size_t kNonceAt = 16;
constexpr size_t kKeysAt = 32;

std::string keyFile(const char* name) { return testsupport::fixturesDir() + "/keys/" + name; }

Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Sizes per scheme. The common part is 160 + keys bytes: 16 header, 16 nonce, the key blocks, a
// 64-byte EPK and 64 data bytes. For rsa,none that is 1232. The unsigned form adds 48 bytes (end
// marker, DUID and control), giving 1280.
struct SchemeCase {
    const char* scheme;
    size_t keys;       // bytes of the public-key blocks
    size_t signedSize;
    size_t noSigSize;
};

const SchemeCase kSchemes[] = {
    {"rsa,none", 1072, 1792, 1280},
    {"rsa,mldsa-draft1", 3696, 9056, 3904},
    {"none,mldsa-draft1", 2624, 7472, 2832},
};

// gtest calls this to print the parameter, so failure messages name the scheme.
void PrintTo(const SchemeCase& c, std::ostream* os) { *os << c.scheme; }

// gtest test names allow only letters, digits and underscores, so "rsa,mldsa-draft1" becomes
// "rsa_mldsa_draft1".
std::string caseName(const char* scheme)
{
    std::string s = scheme;
    for (char& ch : s) {
        if (ch == ',' || ch == '-') ch = '_';
    }
    return s;
}

// A certificate of one class over its own zero-filled bytes, as the drivers set it up.
template <typename Cert, typename Item>
struct Fixture {
    // Members are built in declaration order: item (sized by the scheme), then cert. bytes is
    // filled and attached in the body, so the item views exactly this zeroed buffer before the
    // certificate takes it.
    explicit Fixture(const data::AuthScheme& s) : item(std::make_shared<Item>(s)), cert(s)
    {
        bytes.assign(item->size(), 0);
        item->attach(bytes.data(), bytes.size());
        cert.setItem(item);
        cert.setDUID(texts::DUID_CHIPSET_LVL2_CERT);
    }
    std::shared_ptr<Item> item;
    Cert cert;
    Bytes bytes;
};
using SignedFixture = Fixture<helper::LvlXCertSigned, data::ItemKRVLvlXCert>;
using NoSigFixture = Fixture<helper::LvlXCertNoSig, data::ItemKRVLvlXCertNoSig>;

const Bytes kDefaultControl = testsupport::fromHex("00000000ffffffff00000000ffffffff");

class LvlXCertLayout : public ::testing::TestWithParam<SchemeCase> {};

TEST_P(LvlXCertLayout, SizesHeaderTrailerAndControlPerClass)
{
    const SchemeCase& c = GetParam();
    const data::AuthScheme s = data::parseAuthScheme(c.scheme);
    // For example, rsa,none gives 160 + 1072 = 1232, which places the payload end marker at 1232
    // and the signed control at 1264.
    const size_t cmnSize = 160 + c.keys;

    struct ClassCase {
        const char* name;
        size_t size;
        size_t control;  // offset of the signature control
        std::function<Bytes()> build;
    };
    // Runs init with fresh set, then returns a copy of the buffer as the certificate left it.
    auto fresh = [&](auto& f) {
        f.cert.init(texts::LABEL_CHIPSET_LVL2_CERT, true);
        return f.bytes;
    };
    const ClassCase classes[] = {
        {"signed", c.signedSize, cmnSize + 32,
         [&] {
             SignedFixture f(s);
             EXPECT_EQ(f.cert.size(), c.signedSize);
             EXPECT_EQ(f.cert.payloadLength(), cmnSize);
             return fresh(f);
         }},
        {"lvl1cs", c.signedSize, cmnSize + 32,
         [&] {
             Fixture<helper::Lvl1CertCs, data::ItemKRVLvlXCert> f(s);
             EXPECT_EQ(f.cert.size(), c.signedSize);
             return fresh(f);
         }},
        {"nosig", c.noSigSize, c.noSigSize - 16,
         [&] {
             NoSigFixture f(s);
             EXPECT_EQ(f.cert.size(), c.noSigSize);
             EXPECT_EQ(f.cert.payloadLength(), cmnSize);
             return fresh(f);
         }},
    };
    for (const auto& k : classes) {
        SCOPED_TRACE(k.name);
        const Bytes b = k.build();
        ASSERT_EQ(b.size(), k.size);
        // Header: magic, the type id of the label, a zero word, then the total size.
        EXPECT_EQ(data::loadLE32(&b[0]), helper::CmnHdr::kMagic);
        EXPECT_EQ(data::loadLE32(&b[4]), helper::CmnHdr::typeId(texts::LABEL_CHIPSET_LVL2_CERT));
        EXPECT_EQ(data::loadLE32(&b[8]), 0u);
        EXPECT_EQ(data::loadLE32(&b[12]), k.size);
        EXPECT_EQ(slice(b, cmnSize, cmnSize + 16), toBytes("DBLK_PAYLOAD_END"));
        unsigned char duid[16];
        helper::CmnHdr::duid(duid, texts::DUID_CHIPSET_LVL2_CERT);
        EXPECT_EQ(slice(b, cmnSize + 16, cmnSize + 32), Bytes(duid, duid + 16));
        EXPECT_EQ(slice(b, k.control, k.control + 16), kDefaultControl);
        // A fresh EPK pair is random; nonce, keys and data stay as the range held them.
        EXPECT_NE(slice(b, kKeysAt + c.keys, kKeysAt + c.keys + 64), Bytes(64, 0));
        EXPECT_EQ(slice(b, kNonceAt, kKeysAt + c.keys), Bytes(16 + c.keys, 0));
        const Bytes data = slice(b, cmnSize - 64, cmnSize);
        Bytes expectData(64, 0);
        // The lvl1cs class is expected to write three bytes into its data area at offsets 24 to
        // 26; the other classes leave it zero.
        if (std::string(k.name) == "lvl1cs") expectData[24] = 0x70, expectData[25] = 0x04, expectData[26] = 0x01;
        EXPECT_EQ(data, expectData);
    }
}

// Without the fresh flag, init leaves the nonce, keys, EPK, data and everything from the control
// onward as they were, but still writes the total size into the header.
TEST_P(LvlXCertLayout, InitWithoutFreshKeepsEpkAndControl)
{
    const data::AuthScheme s = data::parseAuthScheme(GetParam().scheme);
    SignedFixture f(s);
    // 0x5A marks every byte after the header, so any byte init rewrites shows up. The marker and
    // DUID between cmnSize and cmnSize+32 are not compared.
    std::fill(f.bytes.begin() + 16, f.bytes.end(), 0x5A);
    f.cert.init(texts::LABEL_DEVICE_LVL1_CERT, false);
    const size_t cmnSize = 160 + GetParam().keys;
    EXPECT_EQ(slice(f.bytes, 16, cmnSize), Bytes(cmnSize - 16, 0x5A));
    EXPECT_EQ(slice(f.bytes, cmnSize + 32, f.bytes.size()), Bytes(f.bytes.size() - cmnSize - 32, 0x5A));
    EXPECT_EQ(data::loadLE32(&f.bytes[12]), f.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Schemes, LvlXCertLayout, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return caseName(info.param.scheme); });

TEST(LvlXCertLayoutDeath, WrongRangeLengthIsRefusedBeforeLayout)
{
    const data::AuthScheme s = data::parseAuthScheme("rsa,none");
    struct Case {
        uint64_t length;
        bool nosig;
    };
    // Under rsa,none a signed certificate must be exactly 1792 bytes and an unsigned one 1280.
    // Lengths on either side, a tiny one and zero are all refused.
    for (const Case& c : {Case{1800, false}, Case{1791, false}, Case{16, false}, Case{1281, true}, Case{0, true}}) {
        SCOPED_TRACE(c.length);
        // The buffer is one byte longer than the length, so even a zero length passes a pointer
        // into a non-empty vector.
        Bytes bytes(c.length + 1, 0);
        EXPECT_EXIT(
            {
                if (c.nosig) helper::LvlXCertNoSig(s).attach(bytes.data(), c.length);
                else helper::LvlXCertSigned(s).attach(bytes.data(), c.length);
            },
            ::testing::ExitedWithCode(255), exactly("ERROR: incorrect Blob Size\n"));
    }
}

TEST(LvlXCertFields, NonceEpkAndKeyLoading)
{
    const data::AuthScheme s = data::parseAuthScheme("rsa,none");
    SignedFixture f(s);
    const Bytes nonce(16, 0x42);
    f.cert.setRandomNonce(nonce.data());
    // A null nonce leaves the previously set nonce in place.
    f.cert.setRandomNonce(nullptr);
    EXPECT_EQ(slice(f.bytes, 16, 32), nonce);

    Bytes epk(64);
    for (size_t i = 0; i < epk.size(); ++i) epk[i] = static_cast<unsigned char>(i + 1);
    f.cert.setEPK(epk.data());
    // Under rsa,none the EPK sits at 32 + 1072 = 1104.
    EXPECT_EQ(f.cert.epk(), f.bytes.data() + 1104);
    EXPECT_EQ(slice(f.bytes, 1104, 1168), epk);
    // A null EPK writes new bytes, which match neither the given EPK nor zeros.
    f.cert.setEPK(nullptr);
    EXPECT_NE(slice(f.bytes, 1104, 1168), epk);
    EXPECT_NE(slice(f.bytes, 1104, 1168), Bytes(64, 0));

    // Export writes the key block of the loaded key; a failed (null) load leaves no key, and the
    // export then zeroes the block.
    ASSERT_EQ(f.cert.loadPubRSA(keyFile("test-rsa2048-pub.pem").c_str()), 0);
    f.cert.exportPubRSA();
    helper::RSAKey ref;
    ASSERT_EQ(ref.load(keyFile("test-rsa2048-pub.pem").c_str(), true), 0);
    // The reference block is zero-initialised before export, so the comparison covers the whole
    // 1072-byte block.
    __krv_pubrsa_key block{};
    ref.exportPublicKey(&block);
    const auto* bb = reinterpret_cast<const unsigned char*>(&block);
    EXPECT_EQ(slice(f.bytes, 32, 1104), Bytes(bb, bb + sizeof block));
    f.cert.exportPubPQC();  // no ML-DSA block under rsa,none: nothing changes
    EXPECT_EQ(slice(f.bytes, 32, 1104), Bytes(bb, bb + sizeof block));

    // A failed load also drops the key that was loaded earlier.
    EXPECT_NE(f.cert.loadPubRSA(nullptr), 0);
    EXPECT_FALSE(f.cert.hasPubRSA());
    f.cert.exportPubRSA();
    EXPECT_EQ(slice(f.bytes, 32, 1104), Bytes(1072, 0));
}

// Signing with real keys: the next level's public keys, the current level's signers.
class LvlXCertSign : public ::testing::TestWithParam<SchemeCase> {
protected:
    // Keys are made once for all schemes. The temp directory must exist before makeKeys writes the
    // ML-DSA files into it, and it is deleted last. The signer is level 2 and the next level is
    // level 3, so the level byte written for the next key can be told apart.
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir;
        signer_ = new Keys(makeKeys("test-rsa2048.pem", "test-rsa2048-pub.pem", 2, 0x21));
        next_ = new Keys(makeKeys("test-rsa4096.pem", "test-rsa4096-pub.pem", 3, 0x35));
    }
    static void TearDownTestSuite()
    {
        delete signer_;
        delete next_;
        delete dir_;
    }

    struct Keys {
        std::string rsaPath;
        std::string rsaPubPath;
        std::string mldsaPriv;
        std::string mldsaPub;
        Bytes mldsaPublic;
    };
    // ML-DSA keys come from a fixed seed and are written as PEM files. The raw public key is kept
    // for the verifier and for checking the exported block.
    static Keys makeKeys(const char* rsa, const char* rsaPub, int level, unsigned char seed)
    {
        Keys k;
        k.rsaPath = keyFile(rsa);
        k.rsaPubPath = keyFile(rsaPub);
        const auto key = testsupport::makeMLDSAKey(level, Bytes(32, seed));
        k.mldsaPriv = dir_->file("mldsa" + std::to_string(level) + ".pem");
        k.mldsaPub = dir_->file("mldsa" + std::to_string(level) + "-pub.pem");
        const std::string priv = testsupport::privateKeyPem(key), pub = testsupport::publicKeyPem(key);
        testsupport::writeBytes(k.mldsaPriv, Bytes(priv.begin(), priv.end()));
        testsupport::writeBytes(k.mldsaPub, Bytes(pub.begin(), pub.end()));
        k.mldsaPublic = key.publicKey;
        return k;
    }
    // Loads the current level's private keys for each half the scheme uses; the other half stays
    // empty.
    static helper::SigningKeys signers(const data::AuthScheme& s)
    {
        helper::SigningKeys keys;
        if (s.hasClassic()) {
            auto rsa = std::make_shared<helper::RSAKey>();
            EXPECT_EQ(rsa->load(signer_->rsaPath.c_str(), false), 0);
            keys.rsa = rsa;
        }
        if (s.hasPQC()) {
            auto pqc = std::make_shared<helper::MLDSAKey>();
            EXPECT_EQ(pqc->load(signer_->mldsaPriv.c_str(), false), 0);
            keys.pqc = pqc;
        }
        return keys;
    }
    // Sets a certificate up as the drivers do, with or without the next level's keys.
    static void prepare(helper::LvlXCertSigned& cert, const data::AuthScheme& s, bool withNextKeys)
    {
        cert.init(texts::LABEL_CHIPSET_LVL2_CERT, true);
        Bytes nonce(16);
        for (size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<unsigned char>(0xE0 + i);
        cert.setRandomNonce(nonce.data());
        cert.setEPK(nullptr);
        if (withNextKeys) {
            if (s.hasClassic()) {
                EXPECT_EQ(cert.loadPubRSA(next_->rsaPubPath.c_str()), 0);
            }
            if (s.hasPQC()) {
                EXPECT_EQ(cert.loadPubPQC(next_->mldsaPub.c_str()), 0);
            }
        }
        cert.exportPubRSA();
        cert.exportPubPQC();
    }
    // The RSA signer is handed over by its private key file, and the ML-DSA signer by its raw
    // public key.
    static testsupport::VerifyInput verifierKeys(const data::AuthScheme& s)
    {
        testsupport::SetKeys k;
        if (s.hasClassic()) k.rsaKeyPath = signer_->rsaPath, k.rsaKeyIsPublic = false;
        if (s.hasPQC()) k.mldsaPublicKey = signer_->mldsaPublic;
        testsupport::VerifyInput in;
        in.sets = {k};
        in.duidLabel = texts::DUID_CHIPSET_LVL2_CERT;
        return in;
    }

    static inline testsupport::TempDir* dir_ = nullptr;
    static inline Keys* signer_ = nullptr;
    static inline Keys* next_ = nullptr;
};

TEST_P(LvlXCertSign, VerifiesWithNonceZeroedAndNonceIsRestored)
{
    const SchemeCase& c = GetParam();
    const data::AuthScheme s = data::parseAuthScheme(c.scheme);
    SignedFixture f(s);
    prepare(f.cert, s, true);
    if (s.hasPQC()) {
        // The ML-DSA block carries the next level's key: level byte, then the key.
        const size_t pqcAt = kKeysAt + (s.hasClassic() ? 1072 : 0);
        EXPECT_EQ(f.bytes[pqcAt + 16], 3);
        EXPECT_EQ(slice(f.bytes, pqcAt + 32, pqcAt + 32 + next_->mldsaPublic.size()), next_->mldsaPublic);
    }
    const Bytes nonce = slice(f.bytes, kNonceAt, kNonceAt + 16);
    const Bytes control = testsupport::fromHex("01000000ffffffff0300000000ffffff");
    // The expected control bytes above must be what sign writes for these three values. The
    // verifier later locates the control, and its contents are compared there.
    f.cert.sign(signers(s), helper::SignatureControl{1, 3, 0xFFFFFF00u});
    // Signing zeroes the nonce while it works and puts it back afterwards.
    EXPECT_EQ(slice(f.bytes, kNonceAt, kNonceAt + 16), nonce);

    const auto spec = testsupport::BlockSpec::single(s, false, false);
    Bytes zeroed = f.bytes;
    // The signatures cover the bytes with the nonce zeroed, so the verifier is given such a copy.
    std::fill(zeroed.begin() + kNonceAt, zeroed.begin() + kNonceAt + 16, 0);
    auto report = testsupport::verifyBlock(zeroed, spec, verifierKeys(s));
    ASSERT_TRUE(report.ok()) << report.describe();
    ASSERT_EQ(report.sets.size(), 1u);
    EXPECT_EQ(report.sets[0].rsaChecked, s.hasClassic());
    EXPECT_EQ(report.sets[0].pqcChecked, s.hasPQC());
    EXPECT_EQ(slice(f.bytes, report.offsets.sets[0].control, report.offsets.sets[0].control + 16), control);

    // Over the bytes as they stand (nonce in place) the signatures do not hold.
    report = testsupport::verifyBlock(f.bytes, spec, verifierKeys(s));
    EXPECT_FALSE(report.ok());
}

TEST_P(LvlXCertSign, WithoutNextLevelKeySignatureDataIsZero)
{
    const SchemeCase& c = GetParam();
    const data::AuthScheme s = data::parseAuthScheme(c.scheme);
    SignedFixture f(s);
    prepare(f.cert, s, false);
    // sigAt is the control offset, cmnSize + 32. Everything from there on is pre-filled with 0xAB
    // so the zeroing done by sign is visible.
    const size_t sigAt = 160 + c.keys + 32;
    std::fill(f.bytes.begin() + sigAt, f.bytes.end(), 0xAB);
    const Bytes before = f.bytes;
    f.cert.sign(signers(s), {});
    // With no next-level key loaded, sign writes zeros over the control and the signatures and
    // leaves every earlier byte as it was.
    EXPECT_EQ(slice(f.bytes, sigAt, f.bytes.size()), Bytes(f.bytes.size() - sigAt, 0));
    EXPECT_EQ(slice(f.bytes, 0, sigAt), slice(before, 0, sigAt));
}

TEST_P(LvlXCertSign, ProtectionDecryptsWithIndependentLadderKey)
{
    const SchemeCase& c = GetParam();
    const data::AuthScheme s = data::parseAuthScheme(c.scheme);
    Fixture<helper::Lvl1CertCs, data::ItemKRVLvlXCert> f(s);
    prepare(f.cert, s, true);
    f.cert.sign(signers(s), {});
    const Bytes clear = f.bytes;

    Bytes rootBytes(32), rootEpk(64);
    for (size_t i = 0; i < 32; ++i) rootBytes[i] = static_cast<unsigned char>(0x90 ^ (i * 13));
    for (size_t i = 0; i < 64; ++i) rootEpk[i] = static_cast<unsigned char>(i * 5 + 3);
    helper::ProtKey root(256);
    std::memcpy(root.key(), rootBytes.data(), 32);
    // Protection encrypts the nonce and key blocks in place. That is bytes 16 up to 32 + keys; the
    // header, EPK, data and signature area stay as they were.
    f.cert.protectPubKeys(root, rootEpk.data(), f.cert.duidHash());

    const size_t end = kNonceAt + 16 + c.keys;
    EXPECT_EQ(slice(f.bytes, 0, kNonceAt), slice(clear, 0, kNonceAt));
    EXPECT_EQ(slice(f.bytes, end, f.bytes.size()), slice(clear, end, clear.size()));
    EXPECT_NE(slice(f.bytes, kNonceAt, kNonceAt + 16), slice(clear, kNonceAt, kNonceAt + 16));

    unsigned char duidHash[32];
    helper::CmnHdr::duidHash(duidHash, texts::DUID_CHIPSET_LVL2_CERT);
    // The expected key is derived by the plain-AES reference from the root key, the DUID hash and
    // the two 32-byte halves of the root EPK; decrypting must give back the clear nonce and keys.
    const Bytes key = testsupport::keyLadder(rootBytes, duidHash, rootEpk.data(), rootEpk.data() + 32);
    EXPECT_EQ(testsupport::aesCbcDecrypt(key, slice(f.bytes, kNonceAt, end)), slice(clear, kNonceAt, end));
}

INSTANTIATE_TEST_SUITE_P(Schemes, LvlXCertSign, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) { return caseName(info.param.scheme); });

TEST(LvlXCertProtectDeath, NullEpkAndShortRootKeyAreRefused)
{
    const data::AuthScheme s = data::parseAuthScheme("rsa,none");
    NoSigFixture f(s);
    f.cert.init(texts::LABEL_DEVICE_LVL2_CERT, true);
    helper::ProtKey root(256);
    EXPECT_EXIT(f.cert.protectPubKeys(root, nullptr, f.cert.duidHash()), ::testing::ExitedWithCode(255),
                exactly("ERROR: EPK: null pointer\n"));
    // The 256-bit requirement is checked at protect time, not when the short root key is built.
    helper::ProtKey shortRoot(128);
    EXPECT_EXIT(f.cert.protectPubKeys(shortRoot, f.cert.epk(), f.cert.duidHash()), ::testing::ExitedWithCode(255),
                exactly("ERROR: key size must be 256\n"));
}

}  // namespace
