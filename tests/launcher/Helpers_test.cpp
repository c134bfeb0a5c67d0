// File, digest, ProtKey and signer helpers that the command drivers share.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/ItemKRVLvlXCert.h"
#include "helper/KeyLadder.h"
#include "helper/MLDSAKey.h"
#include "helper/ProtKey.h"
#include "helper/RSAKey.h"
#include "helper/RSAPipe.h"
#include "launcher/Base.h"
#include "support/Bytes.h"
#include "support/Hex.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using launcher::Base;
using testsupport::TempDir;
using testsupport::pattern;
using testsupport::keyPath;
using Bytes = std::vector<unsigned char>;

// In a death test only stderr is matched: these make the child's matched text come from one
// stream alone, so a message on the wrong stream does not match.
void onlyStdoutMatched()
{
    // The saved copy of the original stderr, which is the stream the death-test matcher reads,
    // becomes stdout, and stderr itself then goes to /dev/null. Only what the child prints on
    // stdout is matched. Stderr has to be duplicated before it is replaced, or its original target
    // would be lost.
    int captured = dup(2);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(captured, 1);
    dup2(devnull, 2);
}

void onlyStderrMatched()
{
    // Stdout goes to /dev/null while stderr is left alone, so only the child's stderr reaches the
    // matcher.
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
}


TEST(ReadFile, AllocatesOrFillsTheCallersBuffer)
{
    TempDir dir;
    const Bytes content = pattern(24, 1);
    testsupport::writeBytes(dir.file("in"), content);
    // These are the file sizes readFile accepts; the 24-byte file matches one of them.
    const long sizes[] = {16, 24, 32};

    std::unique_ptr<data::Buffer> fresh;
    // With an empty slot, readFile allocates a buffer holding the file and returns the number of
    // bytes read.
    EXPECT_EQ(Base::readFile(fresh, dir.file("in").c_str(), "X", sizes), 24);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(Bytes(fresh->data(), fresh->data() + fresh->size()), content);

    // A buffer that already exists is reused rather than replaced. The pointer stays the same, the
    // 24 file bytes land at the front, and the last 8 of its 32 bytes stay zero.
    auto own = std::make_unique<data::Buffer>(32);
    data::Buffer* before = own.get();
    EXPECT_EQ(Base::readFile(own, dir.file("in").c_str(), "X", sizes), 24);
    EXPECT_EQ(own.get(), before);
    EXPECT_EQ(Bytes(own->data(), own->data() + 24), content);
    EXPECT_EQ(Bytes(own->data() + 24, own->data() + 32), Bytes(8, 0));

    std::unique_ptr<data::Buffer> untouched;
    // A null path reads nothing, returns 0 and leaves the slot empty.
    EXPECT_EQ(Base::readFileExact(untouched, nullptr, "X", 16), 0);
    EXPECT_FALSE(untouched);
}

TEST(ReadFileDeathTest, RefusedFilesPrintOnStdout)
{
    TempDir dir;
    testsupport::writeBytes(dir.file("31"), pattern(31, 1));
    testsupport::writeBytes(dir.file("33"), pattern(33, 1));
    testsupport::writeBytes(dir.file("5"), pattern(5, 1));
    testsupport::writeBytes(dir.file("empty"), {});
    struct Case {
        std::string file;
        std::vector<long> sizes;
        std::string message;
    };
    // The allowed sizes are joined with '/' in the message. Files one byte short (31) and one byte
    // long (33) both fail. An empty file fails even when 0 is in the list. A missing file names
    // its path, and an empty size list gets its own message.
    const std::vector<Case> cases = {
        {"31", {32}, "^ERROR: size of L file must be 32\n$"},
        {"33", {32}, "^ERROR: size of L file must be 32\n$"},
        {"5", {1, 2, 3, 4}, "^ERROR: size of L file must be 1/2/3/4\n$"},
        {"empty", {0, 16}, "^ERROR: size of L file must be 0/16\n$"},
        {"missing", {16}, "^ERROR: cannot open L file '.*/missing' for reading\n$"},
        {"5", {}, "^ERROR: invalid list of sizes\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case runs in its own child. Exit code 255 and the anchored regex require the
        // message to be the whole of stdout.
        EXPECT_EXIT(
            {
                onlyStdoutMatched();
                std::unique_ptr<data::Buffer> slot;
                Base::readFile(slot, dir.file(c.file).c_str(), "L", c.sizes);
            },
            testing::ExitedWithCode(255), c.message);
    }
}

TEST(ReadFileDeathTest, AStreamWithoutSizeIsAReadFailure)
{
    // The pipe's read end, opened through its /proc path, is never written. readFileExact must
    // report it as a read failure, not as a size mismatch.
    EXPECT_EXIT(
        {
            onlyStdoutMatched();
            int fds[2];
            if (pipe(fds) != 0) _exit(1);
            const std::string path = "/proc/self/fd/" + std::to_string(fds[0]);
            std::unique_ptr<data::Buffer> slot;
            Base::readFileExact(slot, path.c_str(), "L", 16);
        },
        testing::ExitedWithCode(255), "^ERROR: fail when reading L file '/proc/self/fd/[0-9]+'\n$");
}

TEST(ReadFileDeathTest, NeverWritesPastTheCallersBuffer)
{
    TempDir dir;
    testsupport::writeBytes(dir.file("in"), pattern(32, 1));
    const long sizes[] = {16, 32};
    // The 32-byte file is allowed by the size list but is larger than the 16-byte buffer handed
    // in. readFile must abort with an internal error instead of writing past that buffer.
    // EXPECT_DEATH matches stderr here with no redirection.
    EXPECT_DEATH(
        {
            auto small = std::make_unique<data::Buffer>(16);
            Base::readFile(small, dir.file("in").c_str(), "L", sizes);
        },
        "internal error");
}

TEST(WriteFile, WritesExactlyTheBytes)
{
    TempDir dir;
    const Bytes content = pattern(100, 1);
    // Only the requested 64 of the 100 source bytes reach the file.
    Base::writeFile(content.data(), dir.file("out").c_str(), "L", 64);
    EXPECT_EQ(testsupport::readBytes(dir.file("out")), Bytes(content.begin(), content.begin() + 64));
    // Truncates what was there.
    Base::writeFile(content.data(), dir.file("out").c_str(), "L", 3);
    EXPECT_EQ(testsupport::readBytes(dir.file("out")).size(), 3u);
    // A null path writes nothing; the test only requires that this call does not exit.
    Base::writeFile(content.data(), nullptr, "L", 3);
}

TEST(WriteFileDeathTest, Failures)
{
    TempDir dir;
    const Bytes content = pattern(16, 1);
    // A path under a directory that does not exist fails when the file is opened.
    EXPECT_EXIT(
        {
            onlyStdoutMatched();
            Base::writeFile(content.data(), dir.file("no/such/dir").c_str(), "L", 16);
        },
        testing::ExitedWithCode(255), "^ERROR: cannot open L file '.*/no/such/dir' for writing\n$");
    // /dev/full takes the buffered write and refuses it on flush.
    EXPECT_EXIT(
        {
            onlyStdoutMatched();
            Base::writeFile(content.data(), "/dev/full", "L", 16);
        },
        testing::ExitedWithCode(255), "^ERROR: fail when writing L file '/dev/full'\n$");
    // A null buffer is reported on stderr rather than stdout, and the message ends with an empty
    // line.
    EXPECT_EXIT(
        {
            onlyStderrMatched();
            Base::writeFile(nullptr, dir.file("x").c_str(), "L", 16);
        },
        testing::ExitedWithCode(255), "^ERROR: invalid buffer pointer of L\n\n$");
}

TEST(Digest, Sha256AndDUID)
{
    unsigned char out[32];
    Base::sha256(out, "abc", 3);
    // This is the standard SHA-256 test vector for "abc".
    EXPECT_EQ(testsupport::toHex(out, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    unsigned char duid[16];
    // The DUID is the first 16 bytes of the SHA-256 digest of its input.
    Base::makeDUID(duid, "abc");
    EXPECT_EQ(testsupport::toHex(duid, 16), "ba7816bf8f01cfea414140de5dae2223");
}

TEST(ProtKeyHelpers, LoadStoreSetDerive)
{
    TempDir dir;
    const Bytes k32 = pattern(32, 3);
    const Bytes k16 = pattern(16, 9);
    testsupport::writeBytes(dir.file("k32"), k32);
    testsupport::writeBytes(dir.file("k16"), k16);

    std::unique_ptr<helper::ProtKey> slot;
    // A null path leaves the slot empty. The bit count sets the expected file size: 256 bits needs
    // 32 bytes and 128 bits needs 16.
    Base::loadProtKey(slot, nullptr, 256);
    EXPECT_FALSE(slot);
    Base::loadProtKey(slot, dir.file("k32").c_str(), 256);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->bits(), 256u);
    EXPECT_EQ(Bytes(slot->key(), slot->key() + 32), k32);
    // Loading into an occupied slot replaces the key, so bits() now reports 128.
    Base::loadProtKey(slot, dir.file("k16").c_str(), 128);
    EXPECT_EQ(slot->bits(), 128u);
    EXPECT_EQ(Bytes(slot->key(), slot->key() + 16), k16);

    // Stored keys are readable by their owner only, also over an existing wider file.
    testsupport::writeBytes(dir.file("out"), {1, 2, 3});
    // The file starts out with mode 0644 to show that storeProtKey narrows an existing file's
    // mode, not only the mode of newly created files.
    ASSERT_EQ(chmod(dir.file("out").c_str(), 0644), 0);
    Base::storeProtKey(slot, dir.file("out").c_str());
    EXPECT_EQ(testsupport::readBytes(dir.file("out")), k16);
    struct stat st;
    ASSERT_EQ(stat(dir.file("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Base::storeProtKey(slot, dir.file("new").c_str());
    ASSERT_EQ(stat(dir.file("new").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // setProtKey256 takes 32 raw bytes as a 256-bit key.
    Base::setProtKey256(slot, k32.data());
    EXPECT_EQ(slot->bits(), 256u);
    EXPECT_EQ(Bytes(slot->key(), slot->key() + 32), k32);

    const Bytes a = pattern(32, 11), b = pattern(32, 13), c = pattern(32, 17);
    unsigned char viaHelper[32], direct[32];
    // deriveProtKey must yield exactly the 32 bytes that KeyLadder::ladder gives for the same
    // inputs.
    Base::deriveProtKey(viaHelper, k32.data(), a.data(), b.data(), c.data());
    helper::KeyLadder::ladder(direct, k32.data(), a.data(), b.data(), c.data());
    EXPECT_EQ(Bytes(viaHelper, viaHelper + 32), Bytes(direct, direct + 32));
}

TEST(ProtKeyHelpersDeathTest, WrongSizeAndMissingKey)
{
    TempDir dir;
    testsupport::writeBytes(dir.file("k31"), pattern(31, 1));
    // A 31-byte file loaded as a 256-bit key fails with a message naming the 32 bytes required.
    EXPECT_EXIT(
        {
            onlyStdoutMatched();
            std::unique_ptr<helper::ProtKey> slot;
            Base::loadProtKey(slot, dir.file("k31").c_str(), 256);
        },
        testing::ExitedWithCode(255), "^ERROR: size of ProtKey file must be 32\n$");
    // Storing from an empty slot exits with a message on stderr that names the target path.
    EXPECT_EXIT(
        {
            onlyStderrMatched();
            std::unique_ptr<helper::ProtKey> slot;
            Base::storeProtKey(slot, "/tmp/never-written");
        },
        testing::ExitedWithCode(255), "^ERROR: protkey does not exist \\(for storing to /tmp/never-written\\)\n$");
}

TEST(SignerHelpers, KeyFileReplacesSigningCommand)
{
    std::shared_ptr<helper::RSABase> slot;
    // A null command and a null key file both leave the slot empty.
    Base::setSignPipe(slot, nullptr);
    Base::loadRSAKey(slot, nullptr);
    EXPECT_FALSE(slot);
    // A command string produces an RSAPipe. Loading a key file afterwards replaces it with an
    // RSAKey whose keyLength is 256 bytes for the 2048-bit key.
    Base::setSignPipe(slot, "true");
    EXPECT_NE(dynamic_cast<helper::RSAPipe*>(slot.get()), nullptr);
    Base::loadRSAKey(slot, keyPath("test-rsa2048.pem").c_str());
    ASSERT_NE(dynamic_cast<helper::RSAKey*>(slot.get()), nullptr);
    EXPECT_EQ(slot->keyLength(), 256u);
}

TEST(SignerHelpers, LoadsAnMLDSAPrivateKey)
{
    TempDir dir;
    // The key is built from a fixed 32-byte seed and written as a PEM private key for loadPQCKey
    // to read.
    const auto key = testsupport::makeMLDSAKey(2, Bytes(32, 0x42));
    const std::string text = testsupport::privateKeyPem(key);
    testsupport::writeBytes(dir.file("k.pem"), Bytes(text.begin(), text.end()));
    std::shared_ptr<helper::PQCBase> slot;
    Base::loadPQCKey(slot, nullptr);
    EXPECT_FALSE(slot);
    Base::loadPQCKey(slot, dir.file("k.pem").c_str());
    ASSERT_NE(dynamic_cast<helper::MLDSAKey*>(slot.get()), nullptr);
    data::Buffer sig;
    const unsigned char msg[64] = {};
    // A 64-byte all-zero message is signed; only the success of signing is checked.
    EXPECT_TRUE(slot->sign(sig, msg, sizeof msg));
}

TEST(LoadBuffer, HoldsTheFileBytes)
{
    TempDir dir;
    const Bytes content = pattern(64, 1);
    testsupport::writeBytes(dir.file("in"), content);
    std::shared_ptr<data::Buffer> slot;
    // A null path leaves the slot empty; a file of the stated 64 bytes is loaded whole.
    Base::loadBuffer(slot, nullptr, "L", 64);
    EXPECT_FALSE(slot);
    Base::loadBuffer(slot, dir.file("in").c_str(), "L", 64);
    ASSERT_TRUE(slot);
    EXPECT_EQ(Bytes(slot->data(), slot->data() + slot->size()), content);
}

TEST(FillLvlXCertTemplate, HeaderDUIDAndNonce)
{
    // rsa,none: 1792 bytes, trailer from 1232 (end marker, then the DUID).
    Bytes bytes(1792, 0);
    // Byte 8 is preset to show that fillLvlXCertTemplate leaves bytes 8 to 11 untouched.
    bytes[8] = 0xAB;
    data::ItemKRVLvlXCert item{data::AuthScheme{}};
    ASSERT_EQ(item.size(), 1792u);
    // attach binds the item to the vector, so the template writes land in bytes.
    ASSERT_TRUE(item.attach(bytes.data(), bytes.size()));
    Base::fillLvlXCertTemplate(item, "QZR: Device Level-3 Certificate", "DUID/CERT: X");

    unsigned char type[32], duid[32];
    // The length 31 excludes the terminator. Bytes 4 to 7 of the header hold the first 4 bytes of
    // this digest.
    Base::sha256(type, "QZR: Device Level-3 Certificate", 31);
    Base::sha256(duid, "DUID/CERT: X", 12);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes({'#', 'Q', 'Z', 'R'}));
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 8), Bytes(type, type + 4));
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), Bytes({0xAB, 0, 0, 0}));  // left as it was
    // Bytes 12 to 15 get a fixed value from the template.
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 16), Bytes({0x00, 0x07, 0, 0}));
    // Bytes 16 to 31 hold the nonce, which must not come out all zero.
    EXPECT_NE(Bytes(bytes.begin() + 16, bytes.begin() + 32), Bytes(16, 0));
    // The DUID digest sits 16 bytes past the trailer start at 1232, just after the end marker.
    EXPECT_EQ(Bytes(bytes.begin() + 1248, bytes.begin() + 1264), Bytes(duid, duid + 16));
    // Nothing else is written.
    EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 1248), Bytes(1216, 0));
    EXPECT_EQ(Bytes(bytes.begin() + 1264, bytes.end()), Bytes(528, 0));
}

}  // namespace
