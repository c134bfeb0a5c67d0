/*
 * Turns an object identifier into dotted text through a zeroed 4096-byte scratch buffer, and keeps
 * the text only when the library reports no error.
 */
#include "helper/mbedtls/OID.h"

#include <mbedtls/oid.h>

#include <vector>

namespace helper::mbedtls {

int OID::numericString(const mbedtls_asn1_buf* oid)
{
    std::vector<char> scratch(kScratchBytes, 0);
    int ret = mbedtls_oid_get_numeric_string(scratch.data(), scratch.size(), oid);
    text_ = ret < 0 ? std::string() : std::string(scratch.data());
    return ret;
}

}  // namespace helper::mbedtls
