#pragma once

#include <string>

#include <mbedtls/asn1.h>

namespace helper::mbedtls {

// The dotted text of an object identifier.
class OID {
public:
    static constexpr size_t kScratchBytes = 4096;

    // Makes the dotted text of oid; returns the library's result (the text length, or a negative
    // code, in which case the text stays empty).
    int numericString(const mbedtls_asn1_buf* oid);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace helper::mbedtls
