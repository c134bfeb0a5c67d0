/*
 * Checks RSAPipe, which gets a digest signed by an external command run through RPCPipe instead of
 * holding a private key. The fixture signs the digest once with the local 2048-bit key and stores
 * that signature in a temp file. fake_signer.py is given that file, a request file the tests read
 * back, and a mode that chooses how it replies. Tests compare and verify the returned signature,
 * check the request bytes, and expect exit 255 with specific stderr lines for refused replies.
 * Changes to SIGCHLD, stdout and the pipes run in death-test children, so they stay out of the
 * test runner.
 */
#include "helper/RSAPipe.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "helper/Hash.h"
#include "helper/RPCPipe.h"
#include "helper/RSAKey.h"
#include "support/Hex.h"
#include "support/RsaVerify.h"
#include "support/Run.h"

using helper::RSAPipe;
using testsupport::exactly;
using testsupport::keyPath;
using testsupport::toHex;

namespace {

class RSAPipeTest : public ::testing::Test {
protected:
    // Built fresh for each test: a digest of a fixed message and a real PSS signature over it,
    // written to the file the fake signer replies with.
    void SetUp() override
    {
        const unsigned char msg[] = "data block";
        helper::Hash::sha256(digest_, msg, sizeof msg);
        helper::RSAKey key;
        ASSERT_EQ(key.load(keyPath("test-rsa2048.pem").c_str(), false), 0);
        sig_.resize(helper::RSABase::kSignatureCapacity);
        uint64_t len = 0;
        key.signHash(sig_.data(), &len, digest_);
        // Trimmed to the length signHash reports (256 for this key), so the file holds exactly one
        // signature.
        sig_.resize(len);
        testsupport::writeBytes(dir_.file("sig"), sig_);
    }

    // Paths are single-quoted for the shell, and mode chooses how the fake signer replies.
    std::string command(const std::string& mode) const
    {
        return "python3 '" + testsupport::scriptsDir() + "/fake_signer.py' " + mode + " '" + dir_.file("sig") + "' '" +
               dir_.file("request") + "'";
    }

    bool verifies(const unsigned char* sig, uint64_t len) const
    {
        return testsupport::verifyPss(keyPath("test-rsa2048-pub.pem"), true, digest_, sig, len);
    }

    testsupport::TempDir dir_;
    unsigned char digest_[32];
    std::vector<unsigned char> sig_;
};

// The request header: magic = first 8 bytes of SHA-256("RPC: Command Pipe: RSA Sign") with bit 0
// clear, length 32, sequence 0x8000, 0.
const char* kRequestHeader = "58a848a4843ff07d" "20000000" "0080" "0000";

}  // namespace

TEST_F(RSAPipeTest, RepliesThatAreAccepted)
{
    // Reply styles the parent must accept. Each pipe object is used for two rounds.
    for (const char* mode : {"ok", "pieces", "readall"}) {
        SCOPED_TRACE(mode);
        RSAPipe pipe(command(mode).c_str());
        for (int round = 0; round < 2; ++round) {  // every signature runs its own exchange
            std::vector<unsigned char> out(helper::RSABase::kSignatureCapacity);
            uint64_t len = 0;
            ASSERT_EQ(pipe.signHash(out.data(), &len, digest_), 0);
            ASSERT_EQ(len, 256u);
            // The pipe must pass the command's signature through unchanged.
            EXPECT_EQ(0, std::memcmp(out.data(), sig_.data(), len));
            EXPECT_TRUE(verifies(out.data(), len));
            auto req = testsupport::readBytes(dir_.file("request"));
            // The bytes the parent sent, as recorded by the fake signer: the fixed header followed
            // by the 32-byte digest.
            EXPECT_EQ(toHex(req.data(), req.size()), kRequestHeader + toHex(digest_, 32));
        }
    }
    RSAPipe pipe(command("ok").c_str());
    // A pipe has no key file, and load is refused with -1.
    EXPECT_EQ(pipe.load("anything", false), -1);
}

// Runs in a child because it changes the process-wide SIGCHLD setting. The exit status combines
// three checks: a 256-byte signature, that it verifies, and SIG_IGN still being set afterwards.
TEST_F(RSAPipeTest, SignsWhenTheCallerIgnoresSIGCHLD)
{
    // Some job runners start the tool with SIGCHLD ignored; the caller's disposition is put back.
    EXPECT_EXIT(
        {
            signal(SIGCHLD, SIG_IGN);
            RSAPipe pipe(command("ok").c_str());
            unsigned char out[helper::RSABase::kSignatureCapacity];
            uint64_t len = 0;
            pipe.signHash(out, &len, digest_);
            struct sigaction now {};
            sigaction(SIGCHLD, nullptr, &now);
            std::exit(len == 256 && verifies(out, len) && now.sa_handler == SIG_IGN ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(RSAPipeTest, RepliesThatAreRefused)
{
    struct Case {
        std::string mode;
        std::string pattern;
    };
    // Each mode makes the fake signer answer in a way that is refused. The message shows where:
    // while receiving data, on the receive buffer size, in the child running the command, or on
    // the signature length, which must be 256 or 512 bytes.
    const Case cases[] = {
        {"badmagic", exactly("ERROR: RPCPipe call: parent: receive data\n")},
        {"badseq", exactly("ERROR: RPCPipe call: parent: receive data\n")},
        {"seqabove", exactly("ERROR: RPCPipe call: parent: receive data\n")},
        {"len1025", exactly("ERROR: RPCPipe call: parent: receive buffer is not large enough\n")},
        {"exit1", exactly("ERROR: RPCPipe call: child: execute command\n"
                          "ERROR: RPCPipe call: child process for RPC call\n")},
        {"short", exactly("ERROR: signing command returned a signature of 100 bytes (must be 256 or 512)\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EXIT(
            {
                RSAPipe pipe(command(c.mode).c_str());
                unsigned char out[helper::RSABase::kSignatureCapacity];
                uint64_t len = 0;
                pipe.signHash(out, &len, digest_);
            },
            ::testing::ExitedWithCode(255), c.pattern);
    }
}

TEST_F(RSAPipeTest, CommandThatCannotRunOrStopsReading)
{
    EXPECT_EXIT(
        {
            RSAPipe pipe("/nonexistent/vorn-test-signer");
            unsigned char out[helper::RSABase::kSignatureCapacity];
            uint64_t len = 0;
            pipe.signHash(out, &len, digest_);
        },
        // The parent fails wherever the child's exit finds it: sending, or waiting for the reply.
        ::testing::ExitedWithCode(255),
        "ERROR: RPCPipe call: child: execute command\nERROR: RPCPipe call: parent: (send header|send payload|receive header)\n$");

    // A request larger than the pipe holds, to a command that never reads it: the write fails
    // (no death by SIGPIPE).
    EXPECT_EXIT(
        {
            helper::RPCPipe channel("exit 0");
            std::vector<unsigned char> big(1 << 20);
            std::vector<unsigned char> reply(16);
            uint64_t len = 0;
            channel.call(big.data(), big.size(), reply.data(), reply.size(), &len);
        },
        // A command that exits at once may be gone before the header is sent, too.
        ::testing::ExitedWithCode(255), "^ERROR: RPCPipe call: parent: send (header|payload)\n$");

    // An empty or null command is refused when the pipe is built.
    EXPECT_EXIT(RSAPipe pipe(""), ::testing::ExitedWithCode(255), exactly("ERROR: failed when creating RSA pipe\n"));
    EXPECT_EXIT(RSAPipe pipe(nullptr), ::testing::ExitedWithCode(255),
                exactly("ERROR: failed when creating RSA pipe\n"));
}

TEST_F(RSAPipeTest, BufferedStdoutIsNotDuplicated)
{
    const std::string outFile = dir_.file("stdout");
    // The child fully buffers stdout with text still pending when signing starts a process for the
    // command. If that process flushed a copy of the buffer, the file would hold the first text
    // twice.
    EXPECT_EXIT(
        {
            std::fflush(stdout);
            int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 1);
            close(fd);
            std::setvbuf(stdout, nullptr, _IOFBF, 4096);
            std::printf("before signing;");
            RSAPipe pipe(command("ok").c_str());
            unsigned char out[helper::RSABase::kSignatureCapacity];
            uint64_t len = 0;
            pipe.signHash(out, &len, digest_);
            std::printf("after signing");
            std::fflush(stdout);
            std::exit(len == 256 && verifies(out, len) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Read in the test process after the child has exited: each text must appear once, in order.
    auto text = testsupport::readBytes(outFile);
    EXPECT_EQ(std::string(text.begin(), text.end()), "before signing;after signing");
}
