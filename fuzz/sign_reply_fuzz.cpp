// The signing command's reply, read after the tool sent its request on the same channel (magic of
// the RSA sign hint, sequence 0x8000, a 32-byte digest). The input is everything the command
// writes to its standard output. An accepted reply carries the reply magic, sequence 0x8001 and
// a length within the signature buffer, and the payload read is exactly the bytes behind its header.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "data/Endian.h"
#include "data/Texts.h"
#include "helper/RPCPipe.h"
#include "helper/RSABase.h"

namespace {

// A file descriptor holding the bytes, read from its start.
class BytesFd {
public:
    BytesFd(const uint8_t* data, size_t size) : fd_(memfd_create("vorn-fuzz-reply", MFD_CLOEXEC))
    {
        if (fd_ < 0) std::abort();
        size_t done = 0;
        while (done < size) {
            ssize_t w = ::write(fd_, data + done, size - done);
            if (w <= 0) std::abort();
            done += static_cast<size_t>(w);
        }
        if (::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    }
    ~BytesFd() { ::close(fd_); }
    BytesFd(const BytesFd&) = delete;
    BytesFd& operator=(const BytesFd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::init();
    try {
        helper::RPCPipe channel("true");
        channel.setMagicFromHint(texts::RPC_HINT_RSA_SIGN);
        const unsigned char digest[32] = {1, 2, 3, 4};
        {
            BytesFd request(nullptr, 0);
            if (channel.send(request.get(), digest, sizeof digest) != 0) fuzzsupport::meaningBroken("request refused");
        }
        BytesFd reply(data, size);
        std::vector<unsigned char> buffer(helper::RSABase::kSignatureCapacity);
        uint64_t len = ~uint64_t{0};
        if (channel.receive(reply.get(), buffer.data(), buffer.size(), &len) != 0) return 0;

        if (size < 16 || data::loadLE64(data) != (channel.magic() | 1) || data[12] != 0x01 || data[13] != 0x80 ||
            len != data::loadLE32(data + 8) || len > buffer.size() || size < 16 + len ||
            std::memcmp(buffer.data(), data + 16, len) != 0) {
            fuzzsupport::meaningBroken("accepted reply is not the reply to the request");
        }
    } catch (const fuzzsupport::RunEnded&) {
    }
    return 0;
}
