// A private key file carries its public key beside the secret key; certificates take the public
// key from there. A file whose two halves do not belong together is refused at load.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "helper/MLDSAKey.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;

// A distinct 32-byte seed per first byte, so seed(1) and seed(2) give unrelated key pairs at each
// level.
Bytes seed(unsigned char first)
{
    Bytes xi(32);
    for (size_t i = 0; i < xi.size(); ++i) xi[i] = static_cast<unsigned char>(first + 3 * i);
    return xi;
}

TEST(MLDSAKeyPair, PrivateKeyFileWhoseHalvesDoNotMatchIsRefused)
{
    testsupport::TempDir dir;
    for (int level : {2, 3, 5}) {
        const auto key = testsupport::makeMLDSAKey(level, seed(1));
        const auto other = testsupport::makeMLDSAKey(level, seed(2));
        const size_t s1 = 128;  // rho, K and tr come first

        struct Case {
            std::string name;
            Bytes secretKey, publicKey;
        };
        // The later cases start from a matching pair and are each tampered with by one bit below.
        std::vector<Case> cases = {
            {"public key of another key", key.secretKey, other.publicKey},
            {"secret key of another key", other.secretKey, key.publicKey},
            {"one public key byte changed", key.secretKey, key.publicKey},
            {"rho of the secret key changed", key.secretKey, key.publicKey},
            {"one byte of s1 changed", key.secretKey, key.publicKey},
            {"last byte of t0 changed", key.secretKey, key.publicKey},
            {"tr of the secret key changed", key.secretKey, key.publicKey},
            {"last byte of tr changed", key.secretKey, key.publicKey},
        };
        cases[2].publicKey[40] ^= 0x01;
        cases[3].secretKey[0] ^= 0x80;
        cases[4].secretKey[s1] ^= 0x01;
        cases[5].secretKey.back() ^= 0x40;
        // Byte 64 lies within tr, which starts after rho and K.
        cases[6].secretKey[64] ^= 0x02;
        cases[7].secretKey[s1 - 1] ^= 0x01;  // tr ends where s1 begins

        for (const auto& c : cases) {
            SCOPED_TRACE("level " + std::to_string(level) + ": " + c.name);
            const std::string path = dir.file("mismatch.pem");
            // Each file is written under the key's own OID, so only the mismatch can make the load
            // fail.
            const std::string text = testsupport::pem("PRIVATE KEY", testsupport::pkcs8Der(key.oid, c.secretKey, c.publicKey));
            testsupport::writeBytes(path, Bytes(text.begin(), text.end()));
            helper::MLDSAKey loaded;
            // The message ends with two newlines: its text already ends with one, and fatal
            // appends another.
            EXPECT_EXIT(loaded.load(path.c_str(), false), ::testing::ExitedWithCode(255),
                        ::testing::StrEq("ERROR: private key in file '" + path + "' does not match its public key\n\n"));
        }

        // The matching file still loads.
        const std::string good = dir.file("good.pem");
        const std::string text = testsupport::privateKeyPem(key);
        testsupport::writeBytes(good, Bytes(text.begin(), text.end()));
        helper::MLDSAKey loaded;
        // The same path, writer and level still load when the halves belong together, so the
        // refusals above come from the mismatch alone.
        EXPECT_EQ(loaded.load(good.c_str(), false), 0);
    }
}

}  // namespace
