/*
 * Opens an input file without blocking and accepts it only as a regular file, with its size taken
 * from fstat. It then reads the file whole with pread from offset 0. readKeyFile builds on this to
 * load a key file into a secret buffer that ends in a zero byte.
 */
#include "helper/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace helper {

InputFile::InputFile(const char* path)
{
    fd_ = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        status_ = Status::NotRegular;
        return;
    }
    status_ = Status::Ok;
    size_ = static_cast<uint64_t>(st.st_size);
}

InputFile::~InputFile()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool InputFile::readAll(unsigned char* dst, size_t n) const
{
    if (status_ != Status::Ok) {
        return false;
    }
    size_t done = 0;
    while (done < n) {
        // Reading at offset done makes each retry start after the bytes already read. A zero
        // result, meaning the file ended before n bytes, gives false.
        const ssize_t r = ::pread(fd_, dst + done, n - done, static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (r <= 0) {
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

bool readKeyFile(const char* path, data::SecretBuffer& out, size_t& length)
{
    InputFile file(path);
    if (file.status() != InputFile::Status::Ok || file.size() > kMaxKeyFileSize) {
        return false;
    }
    const size_t n = static_cast<size_t>(file.size());
    out.resize(n + 1);  // zero-filled: the terminating zero is already there
    if (!file.readAll(out.data(), n)) {
        return false;
    }
    const bool pem = std::strstr(reinterpret_cast<const char*>(out.data()), "-----BEGIN ") != nullptr;
    // Example: a 300-byte PEM file gives a 301-byte buffer and length 301, while a 300-byte DER
    // file gives length 300. An empty file reads as length 0.
    length = pem ? n + 1 : n;
    return true;
}

}  // namespace helper
