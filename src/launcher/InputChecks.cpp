// What a run checks before it uses its inputs: the key each signer's signatures are verified
// against, and the integrity of the blocks it takes in.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "helper/CheckedSigner.h"
#include "helper/Failure.h"
#include "helper/SignatureCheck.h"
#include "launcher/Base.h"

namespace launcher {

ChainKeys Base::chainKeys(const char* rsaOption, const helper::RSABase* rsa, const char* pqcOption, helper::PQCBase* pqc)
{
    ChainKeys keys;
    if (rsa != nullptr) {
        keys.rsa = helper::publicKeyOf(*rsa);
        keys.rsaName = std::string("the public key in --") + rsaOption;
    }
    // Either key may be null: the matching half of ChainKeys then stays empty, and a null RSA key
    // with a given PQC key still fills the PQC half alone.
    if (pqc != nullptr) {
        keys.pqc = helper::publicKeyOf(*pqc);
        keys.pqcName = std::string("the public key in --") + pqcOption;
    }
    return keys;
}

// Wraps each signer present in the slot so that its signatures are verified, against the chain's
// key when one is given, else against the signer's own public key.
void Base::checkSigners(helper::SigningKeys& slot, const std::string& signer, const ChainKeys& chain)
{
    if (slot.rsa) {
        // A key file's signer has its own public part; a signing command has none.
        auto own = helper::publicKeyOf(*slot.rsa);
        // Having a public part tells a key file from a signing command, so error lines name the
        // option the signer really came from.
        const std::string option = (own ? "--infile-signkey-" : "--cmd-signpipe-") + signer;
        if (chain.rsa) {
            slot.rsa = std::make_shared<helper::CheckedRSASigner>(slot.rsa, option, chain.rsa, chain.rsaName);
        } else if (own) {
            slot.rsa = std::make_shared<helper::CheckedRSASigner>(slot.rsa, option, std::move(own),
                                                                  "the public key of " + option);
        }
    }
    if (slot.pqc) {
        const std::string option = "--infile-signkey-" + signer + "-pqc";
        if (chain.pqc) {
            slot.pqc = std::make_shared<helper::CheckedPQCSigner>(slot.pqc, option, chain.pqc, chain.pqcName);
        } else {
            slot.pqc = helper::checkedAgainstOwnKey(slot.pqc, option);
        }
    }
}

void Base::refuseDamaged(const std::optional<std::string>& fault, const char* option, const char* path)
{
    // An empty optional means the block passed its integrity check, and nothing is reported.
    if (fault) stdoutError("ERROR: --%s '%s': %s\n", option, path, fault->c_str());
}

void Base::refuseBlobInScheme(image::ReadyMadeBlock kind, uint64_t payloadLength, const char* option) const
{
    // Compares the ready-made block's layout under the blob-in scheme with this run's scheme; an
    // empty result means they agree.
    const auto area = image::blobInMismatch(kind, payloadLength, *scheme, *schemeBlobIn);
    if (!area) return;
    stdoutError("ERROR: --%s laid out under --blobin-device-authen-algorithm %s does not fit this run's "
                "--device-authen-algorithm %s: %s lies elsewhere or holds another record\n",
                option, data::toString(schemeBlobIn->device).c_str(), data::toString(scheme->device).c_str(),
                area->c_str());
}

void Base::refuseSmallerBlob(const std::string& what, uint64_t inSize, uint64_t runSize, const char* runPart)
{
    // Equal sizes pass; only a strictly smaller input is fatal, e.g. 65536 bytes against a run
    // size of 98304.
    if (inSize >= runSize) return;
    helper::Failure::fatal("%s (%llu bytes under --blobin-device-authen-algorithm) is smaller than %s of this run (%llu bytes)",
                           what.c_str(), static_cast<unsigned long long>(inSize), runPart,
                           static_cast<unsigned long long>(runSize));
}

}  // namespace launcher
