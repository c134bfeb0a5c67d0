#pragma once

#include <memory>

#include <mbedtls/pem.h>

namespace helper::mbedtls {

// Owns a PEM context (mbedtls_pem_init on construction, mbedtls_pem_free when the last owner goes).
class PEM {
public:
    PEM();
    mbedtls_pem_context* get() const { return ctx_.get(); }

private:
    std::shared_ptr<mbedtls_pem_context> ctx_;
};

}  // namespace helper::mbedtls
