// ML-DSA key files as the tool loads them: first byte bit 0 chooses a public (1) or private (0)
// key, the rest is the PEM file. A private key that loads must sign, and the signature must verify
// under the public key the tool exports for certificates.

#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "data/Buffer.h"
#include "data/Records.h"
#include "helper/MLDSAKey.h"
#include "mldsa/mldsa.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto input = fuzzsupport::keyFileInput(data, size);
    if (!input) return 0;
    const bool isPublic = input->isPublic;
    try {
        helper::MLDSAKey key;
        if (key.load(input->path.c_str(), isPublic) != 0) fuzzsupport::meaningBroken("load of a path returned non-zero");
        __krv_pubpqc_key block;
        key.exportPublicKey(&block);
        const mldsa_draft::Params* p = mldsa_draft::params(block.level);
        if (!p) fuzzsupport::meaningBroken("exported public key block names no level");
        if (isPublic) return 0;
        const unsigned char msg[] = "vorn fuzz message";
        data::Buffer sig;
        if (!key.sign(sig, msg, sizeof msg)) fuzzsupport::meaningBroken("a loaded private key does not sign");
        if (mldsa_draft::verify(p->level, sig.data(), sig.size(), msg, sizeof msg, block.key, p->publicKeyBytes) != 0) {
            fuzzsupport::meaningBroken("signature of a loaded key does not verify under its exported public key");
        }
    } catch (const fuzzsupport::RunEnded&) {
    }
    return 0;
}
