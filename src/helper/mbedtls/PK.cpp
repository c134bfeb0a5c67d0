#include "helper/mbedtls/PK.h"

#include <cstring>

#include <mbedtls/platform.h>
#include <mbedtls/platform_util.h>

// Exported by libmbedcrypto 3.6 (pkparse.c) but declared only in its internal headers.
extern "C" int mbedtls_pk_load_file(const char* path, unsigned char** buf, size_t* n);

namespace helper::mbedtls {

PK::PK()
    : ctx_(new mbedtls_pk_context, [](mbedtls_pk_context* c) {
          mbedtls_pk_free(c);
          delete c;
      })
{
    mbedtls_pk_init(ctx_.get());
}

PK::~PK() { release(); }

int PK::load(const char* path)
{
    release();
    return mbedtls_pk_load_file(path, &buf_, &len_);
}

void PK::release()
{
    if (buf_) {
        mbedtls_platform_zeroize(buf_, len_);
        explicit_bzero(buf_, len_);
        mbedtls_free(buf_);
    }
    buf_ = nullptr;
    len_ = 0;
}

}  // namespace helper::mbedtls
