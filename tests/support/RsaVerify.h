#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// Checks an RSASSA-PSS signature (SHA-256, MGF1-SHA-256, salt exactly 32 bytes) of a 32-byte
// digest against a public (or private) key file, straight through mbedTLS's verifier.
bool verifyPss(const std::string& keyPath, bool isPublic, const unsigned char digest[32], const unsigned char* sig,
               size_t sigLen);

// The modulus of a key file, least significant byte first, as mbedTLS reads it.
std::vector<unsigned char> modulusLE(const std::string& keyPath, bool isPublic);

}  // namespace testsupport
