/*
 * Signs by handing a SHA-256 digest to an external command over RPCPipe and checking the length of
 * what comes back. signData hashes the data and passes the digest to signHash. signHash builds a
 * new channel on each call, sets its magic from the RSA signing hint, and copies only a 256- or
 * 512-byte reply into the caller's signature buffer. Every failure prints a message and ends the
 * run through Failure::exitRun.
 */
#include "helper/RSAPipe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mbedtls/sha256.h>

#include "data/Texts.h"
#include "helper/Failure.h"
#include "helper/RPCPipe.h"

namespace helper {

namespace {

[[noreturn]] void fail(const char* line)
{
    // Flushing stdout first keeps buffered output ahead of the error line.
    std::fflush(stdout);
    std::fputs(line, stderr);
    helper::Failure::exitRun();
}

}  // namespace

RSAPipe::RSAPipe(const char* command)
{
    if (command == nullptr || *command == '\0') fail("ERROR: failed when creating RSA pipe\n");
    command_ = command;
}

// keyLen_ is never set here, so keyLength stays 0 for this signer.
int RSAPipe::load(const char*, bool) { return -1; }

int RSAPipe::signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32])
{
    unsigned char reply[kSignatureCapacity];
    uint64_t len = 0;
    RPCPipe channel(command_);
    channel.setMagicFromHint(texts::RPC_HINT_RSA_SIGN);
    int r = channel.call(digest, 32, reply, sizeof reply, &len);
    if (r != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, texts::MSG_RSA_SIGN_FAILED, static_cast<unsigned>(-r));
        helper::Failure::exitRun();
    }
    // Only a whole 2048- or 4096-bit signature is a signature; anything else would leave a
    // partly zero signature area behind a successful run.
    if (len != 256 && len != 512) {
        std::fflush(stdout);
        std::fprintf(stderr, "ERROR: signing command returned a signature of %llu bytes (must be 256 or 512)\n",
                     static_cast<unsigned long long>(len));
        helper::Failure::exitRun();
    }
    std::memcpy(sig, reply, len);
    *sigLen = len;
    return 0;
}

int RSAPipe::signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len)
{
    unsigned char digest[32];
    if (mbedtls_sha256(data, len, digest, 0) != 0) fail(texts::MSG_RSA_SHA256_FAILED);
    return signHash(sig, sigLen, digest);
}

}  // namespace helper
