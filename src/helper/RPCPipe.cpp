#include "helper/RPCPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <mbedtls/sha256.h>

#include "data/Endian.h"
#include "data/Texts.h"
#include "helper/Failure.h"

namespace helper {

namespace {

constexpr size_t kHeaderSize = 16;

// Writes all n bytes; false when the peer is gone or the write fails.
bool writeAll(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Reads exactly n bytes; false on end of file or a read error before that.
bool readAll(int fd, unsigned char* p, size_t n)
{
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

void closeFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Sets a signal's disposition for the length of an exchange and puts the caller's back afterwards.
class SignalDisposition {
public:
    SignalDisposition(int signal, void (*handler)(int)) : signal_(signal)
    {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        sigaction(signal_, &action, &old_);
    }
    ~SignalDisposition() { sigaction(signal_, &old_, nullptr); }
    SignalDisposition(const SignalDisposition&) = delete;
    SignalDisposition& operator=(const SignalDisposition&) = delete;
    const struct sigaction& previous() const { return old_; }

private:
    int signal_;
    struct sigaction old_ {};
};

[[noreturn]] void childFailed()
{
    std::fputs("ERROR: RPCPipe call: child: execute command\n", stderr);
    std::fflush(stderr);
    _exit(255);
}

uint64_t magicOf(const char* text)
{
    unsigned char digest[32];
    if (mbedtls_sha256(reinterpret_cast<const unsigned char*>(text), std::strlen(text), digest, 0) != 0) {
        Failure::fatal("RPCPipe: setMagic: compute SHA256 from hint");
    }
    return data::loadLE64(digest) & ~uint64_t{1};
}

}  // namespace

RPCPipe::RPCPipe(std::string command) : command_(std::move(command)), magic_(magicOf(texts::RPC_HINT_DEFAULT)) {}

RPCPipe::~RPCPipe() = default;

void RPCPipe::setMagic(uint64_t magic) { magic_ = magic; }

void RPCPipe::setMagicFromHint(const char* text) { setMagic(magicOf(text)); }

int RPCPipe::send(int fd, const unsigned char* payload, uint64_t len)
{
    if (len > kMaxLength) return -1;
    unsigned char hdr[kHeaderSize] = {};
    data::storeLE64(hdr, magic_);
    data::storeLE32(hdr + 8, static_cast<uint32_t>(len));
    hdr[12] = static_cast<unsigned char>(sequence_);
    hdr[13] = static_cast<unsigned char>(sequence_ >> 8);
    ++sequence_;
    if (!writeAll(fd, hdr, sizeof hdr)) Failure::fatal("RPCPipe call: parent: send header");
    if (!writeAll(fd, payload, static_cast<size_t>(len))) Failure::fatal("RPCPipe call: parent: send payload");
    return 0;
}

int RPCPipe::receive(int fd, unsigned char* buffer, uint64_t capacity, uint64_t* len)
{
    if (capacity > kMaxLength) return -1;
    unsigned char hdr[kHeaderSize];
    if (!readAll(fd, hdr, sizeof hdr)) Failure::fatal("RPCPipe call: parent: receive header");
    const uint64_t magic = data::loadLE64(hdr);
    const uint32_t length = data::loadLE32(hdr + 8);
    const uint16_t seq = static_cast<uint16_t>(hdr[12] | (hdr[13] << 8));
    if (length > capacity) Failure::fatal("RPCPipe call: parent: receive buffer is not large enough");
    if (magic != (magic_ | 1)) return -1;
    const uint16_t expected = sequence_++;
    if (seq != expected) return -1;
    if (!readAll(fd, buffer, length)) Failure::fatal("RPCPipe call: parent: receive payload");
    *len = length;
    return 0;
}

int RPCPipe::call(const unsigned char* request, uint64_t requestLen, unsigned char* reply, uint64_t capacity,
                  uint64_t* replyLen)
{
    // Nothing buffered may be written twice (once by each process). The progress lines go out first,
    // while SIGPIPE is still the caller's, so that a reader that went away ends the run as it would at
    // the commit.
    Failure::flushProgressLines();
    std::fflush(nullptr);

    int req[2] = {-1, -1};
    int rep[2] = {-1, -1};
    // Close-on-exec: the command sees the pipes only as its stdin and stdout.
    if (pipe2(req, O_CLOEXEC) != 0) {
        std::perror("pipe");
        Failure::fatal("RPCPipe call: pipe for sending");
    }
    if (pipe2(rep, O_CLOEXEC) != 0) {
        std::perror("pipe");
        Failure::fatal("RPCPipe call: pipe for receiving");
    }
    // A command that stops reading early must not kill the tool with SIGPIPE: the short write is
    // reported instead.
    SignalDisposition sigpipe(SIGPIPE, SIG_IGN);
    // With SIGCHLD ignored (as some job runners leave it) children are reaped by the kernel, and
    // neither system() in the child nor waitpid() here could learn the command's status.
    SignalDisposition sigchld(SIGCHLD, SIG_DFL);
    pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        Failure::fatal("RPCPipe call: fork");
    }
    if (pid == 0) {
        // The command gets the SIGPIPE disposition the tool was started with, and SIGCHLD at its default.
        sigaction(SIGPIPE, &sigpipe.previous(), nullptr);
        // Move the two ends above the standard descriptors first, so that neither dup2 can
        // overwrite the other end whatever numbers pipe2 returned.
        int in = fcntl(req[0], F_DUPFD, 3);
        int out = fcntl(rep[1], F_DUPFD, 3);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) childFailed();
        ::close(in);
        ::close(out);
        for (int fd : {req[0], req[1], rep[0], rep[1]}) {
            if (fd > 1) ::close(fd);
        }
        if (std::system(command_.c_str()) != 0) childFailed();
        _exit(0);
    }

    closeFd(req[0]);
    closeFd(rep[1]);
    if (send(req[1], request, requestLen) != 0) Failure::fatal("RPCPipe call: parent: send data");
    // A command that reads its input to the end sees the end right after the request.
    closeFd(req[1]);
    if (receive(rep[0], reply, capacity, replyLen) != 0) Failure::fatal("RPCPipe call: parent: receive data");
    closeFd(rep[0]);

    int status = 0;
    pid_t w;
    do {
        w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (w != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Failure::fatal("RPCPipe call: child process for RPC call");
    }
    return 0;
}

}  // namespace helper
