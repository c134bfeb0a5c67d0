/*
 * Owns a pk context whose deleter frees it, plus the bytes of one key file, which are wiped on
 * release. load() drops any earlier bytes first, so a failed load leaves the object empty.
 */
#include "helper/mbedtls/PK.h"

#include "helper/InputFile.h"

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
    if (!readKeyFile(path, bytes_, len_)) {
        release();
        return MBEDTLS_ERR_PK_FILE_IO_ERROR;
    }
    return 0;
}

void PK::release()
{
    bytes_.resize(0);  // wipes
    len_ = 0;
}

}  // namespace helper::mbedtls
