#pragma once

#include <cstddef>
#include <memory>

#include <mbedtls/pk.h>

#include "data/Buffer.h"

namespace helper::mbedtls {

// Owns a public-key context and the bytes of a key file read whole by load(). The file bytes are
// wiped when they are released (release(), or the destructor).
class PK {
public:
    PK();
    ~PK();
    PK(const PK&) = delete;
    PK& operator=(const PK&) = delete;

    // Reads the whole file, a regular file of at most kMaxKeyFileSize bytes (helper/InputFile.h):
    // a PEM text gets a terminating zero that the length counts. Returns 0, or
    // MBEDTLS_ERR_PK_FILE_IO_ERROR when the file is refused.
    int load(const char* path);
    void release();

    mbedtls_pk_context* get() const { return ctx_.get(); }
    const unsigned char* buffer() const { return len_ ? bytes_.data() : nullptr; }
    size_t length() const { return len_; }

private:
    std::shared_ptr<mbedtls_pk_context> ctx_;
    data::SecretBuffer bytes_;
    size_t len_ = 0;
};

}  // namespace helper::mbedtls
