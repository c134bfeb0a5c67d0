// Writes an ML-DSA key pair of the FIPS 204 draft as the PEM files the tool reads:
//   vorn_mldsa_keywriter LEVEL SEED_HEX PUBLIC.pem PRIVATE.pem
// LEVEL is 2, 3 or 5; SEED_HEX is the 32-byte key-generation seed ξ in hex (64 digits).

#include <cstdio>
#include <cstdlib>
#include <string>

#include "mldsa/mldsa.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

bool parseHex(const std::string& s, testsupport::Bytes& out)
{
    if (s.size() != 64) return false;
    out.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = s.substr(i, 2);
        unsigned long v = std::strtoul(pair.c_str(), &end, 16);
        if (*end != '\0' || pair.find_first_of("+- ") != std::string::npos) return false;
        out.push_back(static_cast<unsigned char>(v));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    testsupport::Bytes xi;
    const std::string levelText = argc == 5 ? argv[1] : "";
    const int level = levelText == "2" ? 2 : levelText == "3" ? 3 : levelText == "5" ? 5 : 0;
    if (level == 0 || !parseHex(argv[2], xi)) {  // argc == 5 whenever level != 0
        std::fprintf(stderr, "usage: %s LEVEL(2|3|5) SEED_HEX(64 digits) PUBLIC.pem PRIVATE.pem\n", argv[0]);
        return 2;
    }
    testsupport::MLDSATestKey key = testsupport::makeMLDSAKey(level, xi);
    const std::string pub = testsupport::publicKeyPem(key);
    std::string priv = testsupport::privateKeyPem(key);
    testsupport::writeBytes(argv[3], testsupport::Bytes(pub.begin(), pub.end()));
    testsupport::writeBytes(argv[4], testsupport::Bytes(priv.begin(), priv.end()));
    mldsa_draft::wipe(priv.data(), priv.size());
    mldsa_draft::wipe(key.secretKey.data(), key.secretKey.size());
    mldsa_draft::wipe(xi.data(), xi.size());
    return 0;
}
