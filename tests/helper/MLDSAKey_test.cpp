/*
 * Tests the ML-DSA key helper through PEM files written to a temporary directory. At levels 2, 3
 * and 5 a private key signs a digest and an independent verify accepts the signature. A public key
 * refuses to sign, and both files export the same 2624-byte public-key block, whose layout is
 * pinned for level 3. A table of malformed, mismatched or unknown-OID files checks that each load
 * ends the run with its exact message. A separate key-writer program must reproduce the test's own
 * PEM files from a level and a hex seed, and must reject bad arguments with status 2.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <mbedtls/sha256.h>

#include "data/Records.h"
#include "data/Texts.h"
#include "helper/MLDSAKey.h"
#include "mldsa/mldsa.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;

Bytes seed(unsigned char first)
{
    Bytes xi(32);
    for (size_t i = 0; i < xi.size(); ++i) xi[i] = static_cast<unsigned char>(first + i);
    return xi;
}

Bytes textBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

class MLDSAKeyTest : public ::testing::Test {
protected:
    // Writes the bytes under name in the temporary directory and returns the full path; a repeated
    // name overwrites the earlier file.
    std::string write(const std::string& name, const Bytes& bytes)
    {
        const std::string path = dir.file(name);
        testsupport::writeBytes(path, bytes);
        return path;
    }
    std::string write(const std::string& name, const std::string& text) { return write(name, textBytes(text)); }

    testsupport::TempDir dir;
};

TEST_F(MLDSAKeyTest, SignsAtEachLevelAndExportsTheSameBlockFromEitherFile)
{
    const Bytes digest(64, 0xA5);
    for (int level : {2, 3, 5}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const auto key = testsupport::makeMLDSAKey(level, seed(static_cast<unsigned char>(level)));
        helper::MLDSAKey priv, pub;
        ASSERT_EQ(priv.load(write("sk.pem", testsupport::privateKeyPem(key)).c_str(), false), 0);
        ASSERT_EQ(pub.load(write("pk.pem", testsupport::publicKeyPem(key)).c_str(), true), 0);

        // The buffer starts at 7 bytes, so the size check shows that sign sets the length to the
        // exact signature size.
        data::Buffer sig(7);
        ASSERT_TRUE(priv.sign(sig, digest.data(), digest.size()));
        // The signature lengths for levels 2, 3 and 5.
        const size_t expected = level == 2 ? 2420 : level == 3 ? 3309 : 4627;
        ASSERT_EQ(sig.size(), expected);
        EXPECT_EQ(mldsa_draft::verify(level, sig.data(), sig.size(), digest.data(), digest.size(), key.publicKey.data(),
                                      key.publicKey.size()),
                  0);

        data::Buffer none;
        EXPECT_FALSE(pub.sign(none, digest.data(), digest.size())) << "a public key cannot sign";

        // The two buffers start with different fill bytes, so equality means both exports wrote
        // every one of the 2624 bytes.
        Bytes fromPriv(2624, 0xEE), fromPub(2624, 0x11);
        priv.exportPublicKey(fromPriv.data());
        pub.exportPublicKey(fromPub.data());
        EXPECT_EQ(fromPriv, fromPub);
        EXPECT_EQ(fromPriv[16], level);
        EXPECT_TRUE(std::equal(key.publicKey.begin(), key.publicKey.end(), fromPriv.begin() + 32));
    }
}

TEST_F(MLDSAKeyTest, LevelThreePublicKeyBlock)
{
    const auto key = testsupport::makeMLDSAKey(3, seed(0x40));
    helper::MLDSAKey pub;
    ASSERT_EQ(pub.load(write("pk3.pem", testsupport::publicKeyPem(key)).c_str(), true), 0);
    Bytes block(2624, 0xCC);
    pub.exportPublicKey(block.data());

    unsigned char digest[32];
    const char* label = "QZR: PUBLIC MLDSA KEY (FIPS 204 draft 2023-08-24)";
    ASSERT_STREQ(texts::LABEL_PUBLIC_MLDSA_KEY, label);
    mbedtls_sha256(reinterpret_cast<const unsigned char*>(label), std::strlen(label), digest, 0);
    // The header is "#QZR", the first four digest bytes of the label, a zero word, then the block
    // size 2624 (0x0A40) little-endian as 40 0A 00 00.
    const Bytes header = {'#', 'Q', 'Z', 'R', digest[0], digest[1], digest[2], digest[3], 0, 0, 0, 0, 0x40, 0x0A, 0, 0};
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 16), header);
    EXPECT_EQ(block[16], 3);
    EXPECT_EQ(Bytes(block.begin() + 17, block.begin() + 32), Bytes(15, 0));
    // The level 3 public key fills 32..1983 (1952 bytes); the rest of the block is zero padding.
    EXPECT_EQ(Bytes(block.begin() + 32, block.begin() + 1984), key.publicKey);
    EXPECT_EQ(Bytes(block.begin() + 1984, block.end()), Bytes(2624 - 1984, 0));
}

TEST_F(MLDSAKeyTest, NullPathAndTableLookup)
{
    helper::MLDSAKey key;
    EXPECT_EQ(key.load(nullptr, true), -1);
    EXPECT_EQ(key.load(nullptr, false), -1);
    ASSERT_NE(helper::MLDSAKey::findOid("1.3.6.1.4.1.2.267.204.2023.8.24.8.7"), nullptr);
    EXPECT_EQ(helper::MLDSAKey::findOid("1.3.6.1.4.1.2.267.204.2023.8.24.8.7")->level, 5);
    // Lookup needs an exact match: both a shorter prefix and a longer final arc are refused.
    EXPECT_EQ(helper::MLDSAKey::findOid("1.3.6.1.4.1.2.267.204.2023.8.24.8"), nullptr);
    EXPECT_EQ(helper::MLDSAKey::findOid("1.3.6.1.4.1.2.267.204.2023.8.24.8.70"), nullptr);
    data::Buffer sig;
    EXPECT_FALSE(key.sign(sig, nullptr, 0)) << "nothing loaded";
}

// Files the loader refuses, each with the exact message of the run's end.
TEST_F(MLDSAKeyTest, RefusedKeyFiles)
{
    const auto k2 = testsupport::makeMLDSAKey(2, seed(1));
    const auto k3 = testsupport::makeMLDSAKey(3, seed(2));
    Bytes k2Long = k2.publicKey;
    k2Long.push_back(0);
    const std::string publicMsg = "cannot load public key from file '%s'\n";
    const std::string privateMsg = "cannot load private key from file '%s'\n";
    const std::string mismatchMsg = "private key in file '%s' does not match its public key\n";
    // Well-formed files whose secret half does not belong to their public half.
    const auto withSecret = [&](const Bytes& sk) {
        return textBytes(testsupport::pem("PRIVATE KEY", testsupport::pkcs8Der(k3.oid, sk, k3.publicKey)));
    };
    Bytes randomSecret(k3.secretKey.size());
    // A fixed filler of the secret-key length, so the case that refuses a random secret is the
    // same on every run.
    for (size_t i = 0; i < randomSecret.size(); ++i) randomSecret[i] = static_cast<unsigned char>((i * 2654435761u) >> 11);
    using testsupport::pem;
    using testsupport::pkcs8Der;
    using testsupport::spkiDer;

    struct Case {
        const char* name;
        Bytes file;
        bool isPublic;
        std::string message;  // %s: the path
    } cases[] = {
        {"bitstring-too-long-for-level-2", textBytes(pem("PUBLIC KEY", spkiDer(k2.oid, k2Long))), true, publicMsg},
        {"level-2-key-under-level-3-oid", textBytes(pem("PUBLIC KEY", spkiDer(k3.oid, k2Long))), true, publicMsg},
        {"der-public-key", spkiDer(k2.oid, k2.publicKey), true, publicMsg},
        {"private-key-as-public", textBytes(testsupport::privateKeyPem(k2)), true, publicMsg},
        {"nonzero-unused-bits", textBytes(pem("PUBLIC KEY", spkiDer(k2.oid, k2.publicKey, 1))), true, publicMsg},
        {"empty-file", Bytes{}, true, publicMsg},
        {"public-key-as-private", textBytes(testsupport::publicKeyPem(k2)), false, privateMsg},
        {"pkcs8-version-1", textBytes(pem("PRIVATE KEY", pkcs8Der(k2.oid, k2.secretKey, k2.publicKey, 1))), false,
         privateMsg},
        {"pkcs8-trailing-public-key",
         textBytes(pem("PRIVATE KEY", pkcs8Der(k2.oid, k2.secretKey, k2.publicKey, 0,
                                               testsupport::derTagged(0x81, {0x00, 0x01, 0x02})))),
         false, privateMsg},
        {"pkcs8-key-one-byte-short",
         textBytes(pem("PRIVATE KEY", pkcs8Der(k2.oid, k2.secretKey, Bytes(k2.publicKey.begin(), k2.publicKey.end() - 1)))),
         false, privateMsg},
        {"empty-private-file", Bytes{}, false, privateMsg},
        {"secret-half-all-zero", withSecret(Bytes(k3.secretKey.size(), 0x00)), false, mismatchMsg},
        {"secret-half-all-ff", withSecret(Bytes(k3.secretKey.size(), 0xFF)), false, mismatchMsg},
        {"secret-half-random", withSecret(randomSecret), false, mismatchMsg},
        {"secret-half-of-another-key", textBytes(pem("PRIVATE KEY", pkcs8Der(k2.oid, testsupport::makeMLDSAKey(2, seed(9)).secretKey,
                                                                          k2.publicKey))),
         false, mismatchMsg},
        {"unknown-oid-public", textBytes(pem("PUBLIC KEY", spkiDer("2.16.840.1.101.3.4.3.17", k2.publicKey))), true,
         "unsupported OID '2.16.840.1.101.3.4.3.17'\n"},
        {"unknown-oid-private",
         textBytes(pem("PRIVATE KEY", pkcs8Der("2.16.840.1.101.3.4.3.18", k2.secretKey, k2.publicKey))), false,
         "unsupported OID '2.16.840.1.101.3.4.3.18'\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(std::string(c.name) + ".pem", c.file);
        std::string expected = c.message;
        // Only the first "%s" is replaced by the path; the OID messages have none and stay as
        // written.
        if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        helper::MLDSAKey key;
        // As with fatal, the message's own newline is followed by the one it appends.
        EXPECT_EXIT(key.load(path.c_str(), c.isPublic), ::testing::ExitedWithCode(255),
                    ::testing::StrEq("ERROR: " + expected + "\n"));
    }
    helper::MLDSAKey key;
    const std::string missing = dir.file("missing.pem");
    EXPECT_EXIT(key.load(missing.c_str(), true), ::testing::ExitedWithCode(255),
                ::testing::StrEq("ERROR: cannot load file '" + missing + "'\n\n"));
}

TEST_F(MLDSAKeyTest, KeyWriterProgramWritesLoadableFiles)
{
    const std::string pub = dir.file("w.pub.pem"), priv = dir.file("w.priv.pem");
    const std::string seedHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
    auto r = testsupport::run(testsupport::mldsaKeyWriterPath(), {"5", seedHex, pub, priv});
    ASSERT_EQ(r.status, 0) << r.err;
    // seed(0) gives the bytes 0..31, the same as seedHex, so the writer's files must equal the
    // test's own PEM output.
    const auto key = testsupport::makeMLDSAKey(5, seed(0));
    EXPECT_EQ(testsupport::readBytes(pub), textBytes(testsupport::publicKeyPem(key)));
    EXPECT_EQ(testsupport::readBytes(priv), textBytes(testsupport::privateKeyPem(key)));
    helper::MLDSAKey loaded;
    EXPECT_EQ(loaded.load(priv.c_str(), false), 0);

    // Level 4, a 31-byte seed and missing output paths must each end the writer with status 2.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"4", seedHex, pub, priv}, {"2", seedHex.substr(2), pub, priv}, {"2", seedHex}})
        EXPECT_EQ(testsupport::run(testsupport::mldsaKeyWriterPath(), args).status, 2) << args[0] << " " << args[1];
}

}  // namespace
