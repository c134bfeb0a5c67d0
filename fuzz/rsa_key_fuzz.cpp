// RSA key files as the tool loads them: first byte bit 0 chooses a public (1) or private (0) key,
// the rest is the file (PEM or DER). A private key that loads must sign, and the signature must
// verify under the public numbers the tool exports for certificates.

#include <mbedtls/bignum.h>
#include <mbedtls/rsa.h>

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "helper/Hash.h"
#include "helper/RSAKey.h"

namespace {

// PSS verification over the exported N and E only; its own on purpose, so the tool's verifier is not its own judge.
bool verifiesUnderExport(const helper::RSAKey& key, const unsigned char digest[32], const unsigned char* sig, size_t len)
{
    const size_t keyLen = key.keyLength();
    std::vector<unsigned char> n(helper::RSABase::kNumberField);
    key.exportN(n.data(), n.size());
    uint32_t e = 0;
    key.exportE(&e);

    mbedtls_rsa_context rsa;
    mbedtls_rsa_init(&rsa);
    mbedtls_mpi N, E;
    mbedtls_mpi_init(&N);
    mbedtls_mpi_init(&E);
    bool ok = mbedtls_mpi_read_binary_le(&N, n.data(), keyLen) == 0 && mbedtls_mpi_lset(&E, e) == 0 &&
              mbedtls_rsa_import(&rsa, &N, nullptr, nullptr, nullptr, &E) == 0 && mbedtls_rsa_complete(&rsa) == 0 &&
              mbedtls_rsa_set_padding(&rsa, MBEDTLS_RSA_PKCS_V21, MBEDTLS_MD_SHA256) == 0 &&
              mbedtls_rsa_get_len(&rsa) == keyLen && len == keyLen &&
              mbedtls_rsa_rsassa_pss_verify_ext(&rsa, MBEDTLS_MD_SHA256, 32, digest, MBEDTLS_MD_SHA256, 32, sig) == 0;
    mbedtls_mpi_free(&N);
    mbedtls_mpi_free(&E);
    mbedtls_rsa_free(&rsa);
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = fuzzsupport::keyFileInput(data, size);
    if (!input) return 0;
    const bool isPublic = input->isPublic;
    try {
        helper::RSAKey key;
        if (key.load(input->path.c_str(), isPublic) != 0) fuzzsupport::meaningBroken("load of a path returned non-zero");
        if (key.keyLength() != 256 && key.keyLength() != 512) fuzzsupport::meaningBroken("accepted key of another length");
        if (isPublic) return 0;
        unsigned char digest[32];
        helper::Hash::sha256(digest, data, size);
        unsigned char sig[helper::RSABase::kSignatureCapacity];
        uint64_t len = 0;
        key.signHash(sig, &len, digest);
        if (!verifiesUnderExport(key, digest, sig, len)) {
            fuzzsupport::meaningBroken("signature of a loaded key does not verify under its exported numbers");
        }
    } catch (const fuzzsupport::RunEnded&) {
    }
    return 0;
}
