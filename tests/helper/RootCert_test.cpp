// Root certificates: metadata, slot hashes against an explicitly laid out slot, metaHash before
// and after finalize, key selection, refused indexes and public-key protection checked against a
// key ladder computed from plain AES.

#include <gtest/gtest.h>


#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Endian.h"
#include "data/ItemKRVRootCert.h"
#include "data/Records.h"
#include "data/Texts.h"
#include "helper/CmnHdr.h"
#include "helper/ProtKey.h"
#include "helper/RSAKey.h"
#include "helper/RootCert.h"
#include "support/Bytes.h"
#include "support/AesReference.h"
#include "support/Hex.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;
using testsupport::sha256;
using testsupport::slice;
using testsupport::exactly;

// Byte offsets in the certificate: the selected root key index, the random nonce, and the start of
// the selected key data, which runs up to the 16-byte identifier at the end.
constexpr size_t kIdxAt = 272;
constexpr size_t kNonceAt = 304;
constexpr size_t kKeysAt = 320;
// Labels hashed into 16-byte identifiers. The meta identifier sits at 256..272, and the slot
// identifier ends each slot and the certificate.
const char* const kMetaLabel = "DUID/CERT: CHIPSET ROOT CERTIFICATE - METADATA";
const char* const kSlotLabel = "DUID/CERT: CHIPSET ROOT CERTIFICATE - ROOT PUBLIC RSA KEY";

// First 16 bytes of the SHA-256 of the label text, without a terminating zero.
Bytes duid(const char* label)
{
    const std::string s = label;
    return slice(sha256(Bytes(s.begin(), s.end())), 0, 16);
}

// The 1072-byte RSA key block of a key file, through the key class's own export.
Bytes rsaBlock(const std::string& path)
{
    // Loaded as a public key, so only public-PEM paths are passed here.
    helper::RSAKey k;
    EXPECT_EQ(k.load(path.c_str(), true), 0);
    __krv_pubrsa_key block{};
    k.exportPublicKey(&block);
    const auto* p = reinterpret_cast<const unsigned char*>(&block);
    return Bytes(p, p + sizeof block);
}

// size is the whole certificate in bytes. keys is the selected key data at kKeysAt: 1072 for the
// RSA block alone, 3696 with the 2624-byte ML-DSA block, so 320 + 3696 + 16 = 4032.
struct RootCase {
    const char* scheme;
    size_t size;
    size_t keys;
};
const RootCase kRootCases[] = {{"rsa,none", 1408, 1072}, {"rsa,mldsa-draft1", 4032, 3696}};
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.scheme; }

class RootCertTest : public ::testing::TestWithParam<RootCase> {
protected:
    // Four ML-DSA keys from fixed seeds (bytes 0x40..0x43 repeated) are written as public PEM
    // files once for the suite. Their raw public keys are kept to build expected slots.
    static void SetUpTestSuite()
    {
        dir_ = new testsupport::TempDir;
        for (int i = 0; i < 4; ++i) {
            const auto key = testsupport::makeMLDSAKey(2, Bytes(32, static_cast<unsigned char>(0x40 + i)));
            const std::string pem = testsupport::publicKeyPem(key);
            const std::string path = dir_->file("root" + std::to_string(i) + ".pem");
            testsupport::writeBytes(path, Bytes(pem.begin(), pem.end()));
            mldsaPaths_[i] = path;
            mldsaPublic_[i] = key.publicKey;
        }
    }
    static void TearDownTestSuite() { delete dir_; }

    // Even slots get the 2048-bit key and odd slots the 4096-bit key, so neighbouring slots
    // differ.
    static std::string rsaPath(int i) { return testsupport::keyPath(i % 2 ? "test-rsa4096-pub.pem" : "test-rsa2048-pub.pem"); }

    // The certificate over its own zeroed bytes; missing: a slot whose keys are not loaded.
    struct Cert {
        // Because the item is attached to the zeroed bytes, every write by cert shows up in bytes.
        // Keys are loaded for every slot except missing, with ML-DSA keys only when the scheme has
        // a PQC part. build and finalize are left to each test.
        Cert(const char* scheme, int missing = -1)
            : s(data::parseAuthScheme(scheme)), item(std::make_shared<data::ItemKRVRootCert>(s)), cert(s, "CHIPSET")
        {
            bytes.assign(item->size(), 0);
            item->attach(bytes.data(), bytes.size());
            cert.setItem(item);
            for (int i = 0; i < 4; ++i) {
                if (i == missing) continue;
                EXPECT_EQ(cert.loadRootPubRSA(i, rsaPath(i).c_str()), 0);
                if (s.hasPQC()) {
                    EXPECT_EQ(cert.loadRootPubPQC(i, mldsaPaths_[i].c_str()), 0);
                }
            }
        }
        data::AuthScheme s;
        std::shared_ptr<data::ItemKRVRootCert> item;
        helper::RootCert cert;
        Bytes bytes;
    };

    // Root public-key data of slot i as the layout defines it.
    static Bytes expectedSlot(int i, bool pqc)
    {
        // Slot layout: a 48-byte head with the index in byte 0, the exported RSA block, under PQC
        // a 2624-byte ML-DSA block, then the 16-byte slot identifier. Without PQC that is 48 +
        // 1072 + 16 = 1136 bytes.
        Bytes b(48, 0);
        b[0] = static_cast<unsigned char>(i);
        const Bytes rsa = rsaBlock(rsaPath(i));
        b.insert(b.end(), rsa.begin(), rsa.end());
        if (pqc) {
            Bytes block(2624, 0);
            // The ML-DSA block header: common magic, the type id of the public ML-DSA label, total
            // length 2624 at offset 12, the value 2 at 16, and the public key from offset 32.
            data::storeLE32(block.data(), helper::CmnHdr::kMagic);
            data::storeLE32(block.data() + 4, helper::CmnHdr::typeId(texts::LABEL_PUBLIC_MLDSA_KEY));
            data::storeLE32(block.data() + 12, 2624);
            block[16] = 2;
            std::copy(mldsaPublic_[i].begin(), mldsaPublic_[i].end(), block.begin() + 32);
            b.insert(b.end(), block.begin(), block.end());
        }
        const Bytes d = duid(kSlotLabel);
        b.insert(b.end(), d.begin(), d.end());
        return b;
    }

    static inline testsupport::TempDir* dir_ = nullptr;
    static inline std::string mldsaPaths_[4];
    static inline Bytes mldsaPublic_[4];
};

TEST_P(RootCertTest, BuildFinalizeSelectAndMetaHash)
{
    const RootCase& c = GetParam();
    Cert t(c.scheme);
    // A template may hold anything in the reserved metadata bytes.
    // (212-215 hold the scheme id, written when the item was attached.)
    std::fill(t.bytes.begin() + 208, t.bytes.begin() + 212, 0x77);
    std::fill(t.bytes.begin() + 216, t.bytes.begin() + 256, 0x77);
    // build(true) must zero the junk at 208..212 and 216..256, keep the scheme id at 212..216, and
    // fill 144..208 with non-zero bytes.
    t.cert.build(true);
    const Bytes& b = t.bytes;
    EXPECT_EQ(data::loadLE32(&b[0]), helper::CmnHdr::kMagic);
    EXPECT_EQ(data::loadLE32(&b[4]), helper::CmnHdr::typeId("QZR: ROOT CERTIFICATE"));
    EXPECT_EQ(data::loadLE32(&b[8]), 0u);
    EXPECT_EQ(data::loadLE32(&b[12]), c.size);
    EXPECT_NE(slice(b, 144, 208), Bytes(64, 0));
    EXPECT_EQ(slice(b, 208, 212), Bytes(4, 0));
    EXPECT_EQ(slice(b, 212, 216), Bytes(4, static_cast<unsigned char>(t.s.id())));
    EXPECT_EQ(slice(b, 216, 256), Bytes(40, 0));
    EXPECT_EQ(slice(b, 256, 272), duid(kMetaLabel));
    EXPECT_EQ(slice(b, c.size - 16, c.size), duid(kSlotLabel));
    // Fresh: erased key blocks (zero header, 0xFF body) until a key is selected.
    EXPECT_EQ(slice(b, kKeysAt, kKeysAt + 16), Bytes(16, 0));
    EXPECT_EQ(slice(b, kKeysAt + 16, kKeysAt + 1072), Bytes(1056, 0xFF));

    // A non-null buffer is passed in, and before finalize metaHash must reset it to null instead
    // of writing a hash.
    std::unique_ptr<unsigned char[]> hash = std::make_unique<unsigned char[]>(32);
    t.cert.metaHash(hash, 32);
    EXPECT_EQ(hash, nullptr) << "no hash before finalize";

    // 64 bytes of 0xaa, so the later check shows setEPK replaced what build wrote at 144..208.
    const Bytes epk = testsupport::fromHex(std::string(128, 'a'));
    t.cert.setEPK(epk.data());
    const Bytes nonce(16, 0x3C);
    t.cert.setRandomNonce(nonce.data());
    t.cert.finalize();
    // Each 32-byte hash at 16 + 32*i is the SHA-256 of slot i as expectedSlot lays it out: slot 0
    // at 16..48, slot 3 at 112..144.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slice(b, 16 + 32 * i, 48 + 32 * i), sha256(expectedSlot(i, t.s.hasPQC())));
    }
    t.cert.metaHash(hash, 32);
    ASSERT_NE(hash, nullptr);
    // The meta hash covers the first 272 bytes, from the header through the meta identifier, so it
    // includes the slot hashes and the EPK.
    EXPECT_EQ(Bytes(hash.get(), hash.get() + 32), sha256(slice(b, 0, 272)));

    // Selecting slot 3 writes 3 at kIdxAt and copies the slot's key data, without its 48-byte head
    // and trailing identifier, to kKeysAt. The nonce and EPK set earlier stay in place.
    t.cert.selectRootKey(3);
    const Bytes slot3 = expectedSlot(3, t.s.hasPQC());
    EXPECT_EQ(b[kIdxAt], 3);
    EXPECT_EQ(slice(b, kKeysAt, kKeysAt + c.keys), slice(slot3, 48, 48 + c.keys));
    EXPECT_EQ(slice(b, kNonceAt, kNonceAt + 16), nonce);
    EXPECT_EQ(slice(b, 144, 208), epk);

    // A different key in slot 1 changes its hash, and only its hash, on the next finalize.
    const Bytes before = b;
    // Slot 1 now gets slot 0's 2048-bit key. Only bytes 48..80, slot 1's hash, may change;
    // everything else, including the selected slot 3 data, stays the same.
    ASSERT_EQ(t.cert.loadRootPubRSA(1, rsaPath(0).c_str()), 0);
    t.cert.finalize();
    EXPECT_NE(slice(b, 48, 80), slice(before, 48, 80));
    EXPECT_EQ(slice(b, 0, 48), slice(before, 0, 48));
    EXPECT_EQ(slice(b, 80, c.size), slice(before, 80, c.size));
}

TEST_P(RootCertTest, ProtectionDecryptsWithIndependentLadderKey)
{
    const RootCase& c = GetParam();
    Cert t(c.scheme);
    t.cert.build(true);
    t.cert.finalize();
    t.cert.selectRootKey(2);
    // Snapshot of the clear certificate after key 2 is selected, used to compare against the
    // protected result.
    const Bytes clear = t.bytes;

    Bytes rootBytes(32);
    // Root key bytes 7, 36, 65, ... (i * 29 + 7), set directly without going through ProtKey.
    for (size_t i = 0; i < 32; ++i) rootBytes[i] = static_cast<unsigned char>(i * 29 + 7);
    helper::ProtKey root(256);
    std::memcpy(root.key(), rootBytes.data(), 32);
    t.cert.protectPubKeys(root);

    // Protection covers the nonce and key data, from 304 up to the trailing identifier: 1392 for
    // the RSA-only scheme.
    const size_t end = kKeysAt + c.keys;
    EXPECT_EQ(end, c.size - 16);
    EXPECT_EQ(slice(t.bytes, 0, kNonceAt), slice(clear, 0, kNonceAt));
    EXPECT_EQ(slice(t.bytes, end, c.size), slice(clear, end, c.size));
    const std::string label = kSlotLabel;
    const Bytes d = sha256(Bytes(label.begin(), label.end()));
    // Reference key from the test's own AES ladder over the root, the full SHA-256 of the slot
    // label, and the two 32-byte EPK halves at 144 and 176.
    const Bytes key = testsupport::keyLadder(rootBytes, d.data(), clear.data() + 144, clear.data() + 176);
    // CBC decryption of the protected range with that key must give back the clear bytes.
    EXPECT_EQ(testsupport::aesCbcDecrypt(key, slice(t.bytes, kNonceAt, end)), slice(clear, kNonceAt, end));
}

// Test names come from byte 4 of the scheme string, which is 'n' only in "rsa,none".
INSTANTIATE_TEST_SUITE_P(Schemes, RootCertTest, ::testing::ValuesIn(kRootCases), [](const auto& info) {
    return std::string(info.param.scheme[4] == 'n' ? "rsa_none" : "rsa_mldsa_draft1");
});

// finalize must throw ErrorRootCert naming the first slot, counting from 0, that lacks a key the
// scheme needs, and it must leave the bytes as they were.
TEST_F(RootCertTest, FinalizeNamesTheFirstIncompleteSlot)
{
    struct Case {
        const char* scheme;
        int missing;  // slot left empty in the fixture (-1: none)
        bool dropPqc2;  // slot 2 gets only its RSA key
        const char* message;
    };
    const Case cases[] = {
        {"rsa,none", 3, false, "ROOT public key 3 is missing"},
        {"rsa,none", 0, false, "ROOT public key 0 is missing"},
        {"rsa,mldsa-draft1", -1, true, "ROOT public key 2 is missing"},
        {"rsa,mldsa-draft1", 1, true, "ROOT public key 1 is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scheme) + " " + c.message);
        const data::AuthScheme s = data::parseAuthScheme(c.scheme);
        auto item = std::make_shared<data::ItemKRVRootCert>(s);
        Bytes bytes(item->size(), 0);
        item->attach(bytes.data(), bytes.size());
        helper::RootCert cert(s, "DEVICE");
        cert.setItem(item);
        for (int i = 0; i < 4; ++i) {
            if (i == c.missing) continue;
            ASSERT_EQ(cert.loadRootPubRSA(i, rsaPath(i).c_str()), 0);
            if (s.hasPQC() && !(c.dropPqc2 && i == 2)) {
                ASSERT_EQ(cert.loadRootPubPQC(i, mldsaPaths_[i].c_str()), 0);
            }
        }
        cert.build(true);
        const Bytes before = bytes;
        // This refusal is reported through an exception, not through exit like the others in these
        // files.
        try {
            cert.finalize();
            ADD_FAILURE() << "finalize accepted an incomplete slot";
        } catch (const helper::ErrorRootCert& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(bytes, before) << "nothing is recorded";
        // An empty pointer stays empty: there is no meta hash after a failed finalize.
        std::unique_ptr<unsigned char[]> hash;
        cert.metaHash(hash, 32);
        EXPECT_EQ(hash, nullptr);
    }
    // Under the scheme without a classic algorithm only the ML-DSA keys count; the check comes
    // before any byte of the certificate is touched.
    helper::RootCert pqcOnly(data::parseAuthScheme("none,mldsa-draft1"), "CHIPSET");
    // An RSA key alone does not complete slot 0 under this scheme.
    ASSERT_EQ(pqcOnly.loadRootPubRSA(0, rsaPath(0).c_str()), 0);
    try {
        pqcOnly.finalize();
        ADD_FAILURE() << "finalize accepted slots without ML-DSA keys";
    } catch (const helper::ErrorRootCert& e) {
        EXPECT_STREQ(e.what(), "ROOT public key 0 is missing");
    }
}

TEST(RootCertSlot, UnloadedSlotIsErasedAndNullPathChangesNothing)
{
    // A slot built on its own, outside a certificate: allocate, reset to the erased state, then
    // set and write the identifier.
    helper::RootPubKeyData slot(data::parseAuthScheme("rsa,none"), 1);
    slot.allocate();
    slot.reset();
    slot.setDUID(kSlotLabel);
    slot.writeDUID();
    const Bytes b(slot.start(), slot.start() + slot.length());
    // 1136 = 48-byte head + 1072-byte RSA block + 16-byte identifier. The first 64 bytes cover the
    // head and the zero RSA header.
    ASSERT_EQ(b.size(), 1136u);
    EXPECT_EQ(slice(b, 0, 64), Bytes(64, 0)) << "index stays 0 until a key is loaded";
    EXPECT_EQ(slice(b, 64, 1120), Bytes(1056, 0xFF));
    EXPECT_EQ(slice(b, 1120, 1136), duid(kSlotLabel));
    // A null path returns non-zero, and the slot must stay unloaded with every byte unchanged.
    EXPECT_NE(slot.loadPubRSA(nullptr), 0);
    EXPECT_FALSE(slot.rsaLoaded());
    EXPECT_EQ(Bytes(slot.start(), slot.start() + slot.length()), b);
}

TEST(RootCertDeath, IndexesOutsideTheSlotsAndWrongHashSize)
{
    const data::AuthScheme s = data::parseAuthScheme("rsa,none");
    // 4 is one past the last slot, while -1 and -2 lie below the first; each call must exit with
    // 255.
    for (int index : {4, -2, -1}) {
        SCOPED_TRACE(index);
        helper::RootCert cert(s, "CHIPSET");
        EXPECT_EXIT(cert.selectRootKey(index), ::testing::ExitedWithCode(255), exactly("ERROR: invalid Root Key Index\n"));
        EXPECT_EXIT(cert.loadRootPubRSA(index, testsupport::keyPath("test-rsa2048-pub.pem").c_str()), ::testing::ExitedWithCode(255),
                    exactly("ERROR: invalid Root Key Index\n"));
        EXPECT_EXIT(cert.loadRootPubPQC(index, nullptr), ::testing::ExitedWithCode(255),
                    exactly("ERROR: invalid Root Key Index\n"));
        EXPECT_EXIT(helper::RootPubKeyData(s, index), ::testing::ExitedWithCode(255),
                    exactly("ERROR: invalid root key index: " + std::to_string(index) + "\n"));
    }

    auto item = std::make_shared<data::ItemKRVRootCert>(s);
    Bytes bytes(item->size(), 0);
    item->attach(bytes.data(), bytes.size());
    helper::RootCert cert(s, "CHIPSET");
    cert.setItem(item);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(cert.loadRootPubRSA(i, testsupport::keyPath("test-rsa2048-pub.pem").c_str()), 0);
    // build(false) keeps the EPK area as it was, which here is zero.
    cert.build(false);
    EXPECT_EQ(slice(bytes, 144, 208), Bytes(64, 0)) << "build without fresh leaves the EPK pair";
    cert.finalize();
    std::unique_ptr<unsigned char[]> hash;
    // The meta hash is 32 bytes, and any other buffer size is refused even after a successful
    // finalize.
    EXPECT_EXIT(cert.metaHash(hash, 16), ::testing::ExitedWithCode(255),
                exactly("ERROR: incorrect buffer size for Hash of Root Cert\n"));
}

}  // namespace
