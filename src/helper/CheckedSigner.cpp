/*
 * Wraps RSA and ML-DSA signers so that each signature is verified against an expected public key
 * right after it is made. A mismatch ends the run. The RSA wrapper copies the wrapped key's public
 * numbers once, at construction. The PQC wrapper forwards public-key export to the wrapped signer.
 * checkedAgainstOwnKey builds either wrapper with the key's own public part as the expected key.
 */
#include "helper/CheckedSigner.h"

#include <utility>

#include "data/Invariant.h"
#include "helper/Failure.h"
#include "helper/Hash.h"
#include "helper/SignatureCheck.h"

namespace helper {

namespace {

// Never returns, because the fatal failure ends the run; callers need no error path after it.
[[noreturn]] void notVerified(const std::string& option, const std::string& keyName)
{
    Failure::fatal("the signature made by %s does not verify against %s", option.c_str(), keyName.c_str());
}

}  // namespace

CheckedRSASigner::CheckedRSASigner(std::shared_ptr<RSABase> signer, std::string option,
                                   std::shared_ptr<const __krv_pubrsa_key> expected, std::string keyName)
    : signer_(std::move(signer)), option_(std::move(option)), expected_(std::move(expected)), keyName_(std::move(keyName))
{
    // Every method forwards to signer_, so a null signer is rejected here once.
    VORN_INVARIANT(signer_ != nullptr);
    // The public numbers stay those of the wrapped signer, so certificates can still export them.
    keyLen_ = signer_->keyLength();
    // The exports run only for a nonzero key length.
    if (keyLen_ != 0) {
        signer_->exportN(n_, sizeof n_);
        signer_->exportRR(rr_, sizeof rr_);
        signer_->exportNP(np_);
        uint32_t e = 0;
        signer_->exportE(&e);
        // Stores e into e_ least significant byte first. For a 4-byte e_, e = 0x00010001 gives the
        // bytes 01 00 01 00.
        for (size_t i = 0; i < sizeof e_; ++i) e_[i] = static_cast<unsigned char>(e >> (8 * i));
    }
}

int CheckedRSASigner::load(const char*, bool)
{
    // Reaching this breaks the invariant, so it never returns a value.
    VORN_INVARIANT(false);  // a wrapper is made around a loaded signer, never loaded itself
}

int CheckedRSASigner::signData(unsigned char* sig, uint64_t* sigLen, const unsigned char* data, uint64_t len)
{
    unsigned char digest[32];
    // The whole message is hashed once; len is narrowed to size_t for the hash call.
    Hash::sha256(digest, data, static_cast<size_t>(len));
    return signHash(sig, sigLen, digest);
}

int CheckedRSASigner::signHash(unsigned char* sig, uint64_t* sigLen, const unsigned char digest[32])
{
    const int r = signer_->signHash(sig, sigLen, digest);
    // A failed signature is returned unchanged. With no expected key, a successful signature goes
    // out unverified.
    if (r != 0 || !expected_) return r;
    // Verifies as RSA-PSS over the same digest that was signed, using the length the wrapped
    // signer wrote to sigLen.
    if (!verifyRSAPSS(*expected_, digest, sig, static_cast<size_t>(*sigLen))) notVerified(option_, keyName_);
    return 0;
}

CheckedPQCSigner::CheckedPQCSigner(std::shared_ptr<PQCBase> signer, std::string option,
                                   std::shared_ptr<const __krv_pubpqc_key> expected, std::string keyName)
    : signer_(std::move(signer)), option_(std::move(option)), expected_(std::move(expected)), keyName_(std::move(keyName))
{
    VORN_INVARIANT(signer_ != nullptr);
}

int CheckedPQCSigner::load(const char*, bool)
{
    VORN_INVARIANT(false);  // a wrapper is made around a loaded signer, never loaded itself
}

bool CheckedPQCSigner::sign(data::Buffer& sig, const unsigned char* msg, size_t len)
{
    // A failed signature returns false before any verification.
    if (!signer_->sign(sig, msg, len)) return false;
    // Verifies ML-DSA over the same message bytes, against the whole signature buffer the wrapped
    // signer filled.
    if (expected_ && !verifyMLDSA(*expected_, msg, len, sig.data(), sig.size())) notVerified(option_, keyName_);
    return true;
}

// The key block comes from the wrapped signer, so it matches the key that signs.
void CheckedPQCSigner::exportPublicKey(void* dst) { signer_->exportPublicKey(dst); }

std::shared_ptr<RSABase> checkedAgainstOwnKey(std::shared_ptr<RSABase> key, const std::string& option)
{
    // The expected key comes from the wrapped key itself, so this catches a signer whose output
    // does not match its own public part.
    auto expected = publicKeyOf(*key);
    return std::make_shared<CheckedRSASigner>(std::move(key), option, std::move(expected), "the public key of " + option);
}

std::shared_ptr<PQCBase> checkedAgainstOwnKey(std::shared_ptr<PQCBase> key, const std::string& option)
{
    auto expected = publicKeyOf(*key);
    return std::make_shared<CheckedPQCSigner>(std::move(key), option, std::move(expected), "the public key of " + option);
}

}  // namespace helper
