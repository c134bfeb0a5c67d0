#include "helper/mbedtls/PEM.h"

namespace helper::mbedtls {

PEM::PEM()
    : ctx_(new mbedtls_pem_context, [](mbedtls_pem_context* c) {
          mbedtls_pem_free(c);  // wipes the decoded bytes
          delete c;
      })
{
    mbedtls_pem_init(ctx_.get());
}

}  // namespace helper::mbedtls
