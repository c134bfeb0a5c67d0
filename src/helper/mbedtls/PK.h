#pragma once

#include <cstddef>
#include <memory>

#include <mbedtls/pk.h>

namespace helper::mbedtls {

// Owns a public-key context and the bytes of a key file read whole by load(). The file bytes are
// wiped before they are freed (release(), or the destructor).
class PK {
public:
    PK();
    ~PK();
    PK(const PK&) = delete;
    PK& operator=(const PK&) = delete;

    // Reads the whole file (mbedtls_pk_load_file: a PEM text gets a terminating zero that the
    // length counts). Returns 0 or the library's negative code.
    int load(const char* path);
    void release();

    mbedtls_pk_context* get() const { return ctx_.get(); }
    const unsigned char* buffer() const { return buf_; }
    size_t length() const { return len_; }

private:
    std::shared_ptr<mbedtls_pk_context> ctx_;
    unsigned char* buf_ = nullptr;
    size_t len_ = 0;
};

}  // namespace helper::mbedtls
