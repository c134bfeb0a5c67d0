#pragma once

#include <string>

#include "helper/RSABase.h"

namespace helper {

// An RSA signer that forwards each digest to an external signing command (see RPCPipe), so the
// tool never reads the private key. One command run per signature; the digest travels on the
// command's stdin, never on its command line.
class RSAPipe : public RSABase {
public:
    explicit RSAPipe(const char* command);

    // Nothing to load: the command holds the key.
    int load(const char* path, bool isPublic) override;
    int signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len) override;
    int signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32]) override;

private:
    std::string command_;
};

}  // namespace helper
