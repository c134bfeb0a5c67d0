#pragma once

#include <cstddef>
#include <cstdint>

#include "data/Buffer.h"

namespace helper {

// No RSA or ML-DSA key file comes near this size; a larger one is refused before it is read.
inline constexpr size_t kMaxKeyFileSize = size_t{1} << 20;

// An input file opened for reading without blocking (a FIFO never stalls the run) and accepted
// only when it is a regular file, so that its size is known before anything is read.
class InputFile {
public:
    enum class Status { Ok, CannotOpen, NotRegular };

    explicit InputFile(const char* path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    Status status() const { return status_; }
    // The file's size when it was opened (0 unless the status is Ok).
    uint64_t size() const { return size_; }
    // Reads exactly n bytes from the start; false on an error or an early end.
    bool readAll(unsigned char* dst, size_t n) const;

private:
    int fd_ = -1;
    Status status_ = Status::CannotOpen;
    uint64_t size_ = 0;
};

// Reads a key file of at most kMaxKeyFileSize bytes in the form the key parsers expect: a zero
// byte follows the file's bytes, and `length` counts it when the text holds a PEM header line (as
// mbedTLS's own file reader does). False when the file cannot be opened, is no regular file, is too
// large or cannot be read whole.
bool readKeyFile(const char* path, data::SecretBuffer& out, size_t& length);

}  // namespace helper
