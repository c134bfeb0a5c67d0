/*
 * Checks a data block against a BlockSpec without the block classes. blockOffsets derives every
 * part's offset from the spec and the block length. verifyBlock checks the checksum over the raw
 * bytes, decrypts a copy with the ProtKey, then checks the end marker, the DUID and each signature
 * set on that copy. Each set is laid out by setAt in the order control, RSA area, ML-DSA area, and
 * is sized by setSize. putDUID uses the same layout to write a DUID into hand-made input.
 */
#include "support/BlockVerifier.h"

#include <cstring>
#include <sstream>
#include <stdexcept>

#include <mbedtls/aes.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha3.h>

#include "data/Buffer.h"
#include "data/Records.h"
#include "helper/Hash.h"
#include "helper/hash/SHA3_512.h"
#include "mldsa/mldsa.h"
#include "support/RsaVerify.h"

namespace testsupport {

namespace {

// Sizes of the parts, as the block format fixes them.
constexpr size_t kNonce = 16;
constexpr size_t kChecksum = 32;
constexpr size_t kMarker = 16;
constexpr size_t kDuid = 16;
constexpr size_t kControl = 16;
constexpr size_t kRsaArea = 512;
constexpr size_t kPqcArea = 4640;
// 16 + 16 + 16 = 48 bytes: the whole trailer of a SignNone block.
constexpr size_t kNoSigTrailer = kMarker + kDuid + kControl;
// It is compared over kMarker (16) bytes, which is exactly the text without its terminating null.
const char kEndMarkerText[] = "DBLK_PAYLOAD_END";

// The control part is always there; each area counts only when its algorithm is not NONE. With
// both areas: 16 + 512 + 4640 = 5168; with RSA only: 528.
size_t setSize(const data::AuthScheme& s)
{
    return kControl + (s.first != data::AUTH_ALGO_NONE ? kRsaArea : 0) +
           (s.second != data::AUTH_ALGO_NONE ? kPqcArea : 0);
}

// SignSingle reads only the chipset half of the scheme. SignDouble with both areas in both sets:
// 16 + 16 + 5168 + 5168 = 10368.
size_t trailerSize(const BlockSpec& spec)
{
    switch (spec.kind) {
    case BlockKind::Plain: return 0;
    case BlockKind::SignNone: return kNoSigTrailer;
    case BlockKind::SignSingle: return kMarker + kDuid + setSize(spec.scheme.chipset);
    case BlockKind::SignDouble: return kMarker + kDuid + setSize(spec.scheme.chipset) + setSize(spec.scheme.device);
    }
    // Reached only for a value outside the listed kinds.
    return 0;
}

// An area the scheme lacks keeps kNoOffset; end is the first byte after the set.
SetOffsets setAt(size_t at, const data::AuthScheme& s)
{
    SetOffsets o;
    o.control = at;
    at += kControl;
    if (s.first != data::AUTH_ALGO_NONE) {
        o.rsa = at;
        at += kRsaArea;
    }
    if (s.second != data::AUTH_ALGO_NONE) {
        o.pqc = at;
        at += kPqcArea;
    }
    o.end = at;
    return o;
}

std::vector<unsigned char> sha256Of(const unsigned char* p, size_t n)
{
    std::vector<unsigned char> d(32);
    // The final 0 selects SHA-256 rather than SHA-224. A failure throws instead of returning a
    // zeroed digest.
    if (mbedtls_sha256(p, n, d.data(), 0) != 0) throw std::runtime_error("sha256");
    return d;
}

std::vector<unsigned char> sha3Of(const unsigned char* p, size_t n)
{
    std::vector<unsigned char> d(64);
    if (mbedtls_sha3(MBEDTLS_SHA3_512, p, n, d.data(), d.size()) != 0) throw std::runtime_error("sha3");
    return d;
}

bool allZero(const unsigned char* p, size_t n)
{
    // True when n is 0.
    for (size_t i = 0; i < n; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// The 8 bytes that open a record of the given label: "#QZR" and the label's type id.
bool recordHeaderMatches(const unsigned char* rec, const char* label, uint32_t size)
{
    // The type id is the first 4 bytes of the label's SHA-256. Bytes 8 to 11 must be zero and
    // bytes 12 to 15 hold the size little-endian, so 128 gives 80 00 00 00.
    const auto id = sha256Of(reinterpret_cast<const unsigned char*>(label), std::strlen(label));
    const unsigned char sizeLE[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                     static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    return std::memcmp(rec, "#QZR", 4) == 0 && std::memcmp(rec + 4, id.data(), 4) == 0 && allZero(rec + 8, 4) &&
           std::memcmp(rec + 12, sizeLE, 4) == 0;
}

// A parsed context takes precedence and is checked as RSASSA-PSS, with MGF1 over SHA-256 and a
// 32-byte salt. Otherwise the key file at rsaKeyPath is used.
bool rsaVerify(const SetKeys& keys, const unsigned char digest[32], const unsigned char* sig, size_t sigLen)
{
    if (keys.rsaPk != nullptr) {
        mbedtls_pk_rsassa_pss_options opts{};
        opts.mgf1_hash_id = MBEDTLS_MD_SHA256;
        opts.expected_salt_len = 32;
        return mbedtls_pk_verify_ext(MBEDTLS_PK_RSASSA_PSS, &opts, const_cast<mbedtls_pk_context*>(keys.rsaPk),
                                     MBEDTLS_MD_SHA256, digest, 32, sig, sigLen) == 0;
    }
    return verifyPss(keys.rsaKeyPath, keys.rsaKeyIsPublic, digest, sig, sigLen);
}

// The signature is as long as the modulus, taken from the context or from the key file.
size_t rsaKeyBytes(const SetKeys& keys)
{
    if (keys.rsaPk != nullptr) return mbedtls_pk_get_len(keys.rsaPk);
    return modulusLE(keys.rsaKeyPath, keys.rsaKeyIsPublic).size();
}

// Tries levels 2, 3 and 5 and picks the first whose public key length matches; it returns null
// when none does.
const mldsa_draft::Params* mldsaParamsFor(size_t publicKeyBytes)
{
    for (int level : {2, 3, 5}) {
        const auto* p = mldsa_draft::params(level);
        if (p && p->publicKeyBytes == publicKeyBytes) return p;
    }
    return nullptr;
}

}  // namespace

BlockSpec BlockSpec::plain(bool hasChecksum, bool hasNonce)
{
    return BlockSpec{BlockKind::Plain, {}, hasChecksum, hasNonce};
}

BlockSpec BlockSpec::unsignedTrailer(bool hasChecksum, bool hasNonce)
{
    return BlockSpec{BlockKind::SignNone, {}, hasChecksum, hasNonce};
}

// The scheme is copied into both halves so that code reading the chipset half sees it.
BlockSpec BlockSpec::single(const data::AuthScheme& scheme, bool hasChecksum, bool hasNonce)
{
    data::KRVScheme s;
    s.chipset = scheme;
    s.device = scheme;
    return BlockSpec{BlockKind::SignSingle, s, hasChecksum, hasNonce};
}

BlockSpec BlockSpec::dual(const data::KRVScheme& scheme, bool hasChecksum, bool hasNonce)
{
    return BlockSpec{BlockKind::SignDouble, scheme, hasChecksum, hasNonce};
}

// For example, a SignSingle spec with an RSA-only scheme, a checksum, a nonce and a 100-byte
// payload needs 16 + 100 + (16 + 16 + 528) + 32 = 708 bytes.
size_t blockSize(const BlockSpec& spec, size_t payloadLength)
{
    return (spec.hasNonce ? kNonce : 0) + payloadLength + trailerSize(spec) + (spec.hasChecksum ? kChecksum : 0);
}

BlockOffsets blockOffsets(const BlockSpec& spec, size_t length)
{
    // The fixed parts are the block size at payload 0; whatever is left is payload. For example, a
    // Plain block with nonce and checksum and length 96 has fixed 48, payload at 16 of length 48,
    // and checksum at 64.
    const size_t fixed = blockSize(spec, 0);
    if (length < fixed) throw std::invalid_argument("block shorter than its fixed parts");
    BlockOffsets o;
    o.nonce = spec.hasNonce ? 0 : kNoOffset;
    o.payload = spec.hasNonce ? kNonce : 0;
    o.payloadLength = length - fixed;
    o.checksum = spec.hasChecksum ? length - kChecksum : kNoOffset;
    // The trailer, when the kind has one, starts right after the payload.
    const size_t trailer = o.payload + o.payloadLength;
    if (spec.kind == BlockKind::Plain) {
        o.encryptedLength = trailer;
        return o;
    }
    o.endMarker = trailer;
    o.duid = trailer + kMarker;
    // The encrypted range covers the nonce, the payload and the end marker. It excludes the DUID,
    // the sets and the checksum.
    o.encryptedLength = trailer + kMarker;
    if (spec.kind == BlockKind::SignNone) {
        // SignNone gets a set with control only and no areas, so verifyBlock lists it but verifies
        // nothing in it.
        SetOffsets ctl;
        ctl.control = o.duid + kDuid;
        ctl.end = ctl.control + kControl;
        o.sets.push_back(ctl);
        return o;
    }
    o.sets.push_back(setAt(o.duid + kDuid, spec.scheme.chipset));
    // The device set starts where the chipset set ends.
    if (spec.kind == BlockKind::SignDouble) o.sets.push_back(setAt(o.sets[0].end, spec.scheme.device));
    return o;
}

void putDUID(std::vector<unsigned char>& bytes, size_t at, size_t length, const BlockSpec& spec, const std::string& label)
{
    // blockOffsets throws when length cannot hold the fixed parts. The range check below is
    // written as length > size - at so that at + length cannot overflow.
    const size_t duid = blockOffsets(spec, length).duid;
    if (duid == kNoOffset || at > bytes.size() || length > bytes.size() - at) throw std::invalid_argument("no DUID field there");
    const auto h = sha256Of(reinterpret_cast<const unsigned char*>(label.data()), label.size());
    // Only the first 16 bytes of the label's SHA-256 are written, at the block's DUID offset.
    std::copy(h.begin(), h.begin() + kDuid, bytes.begin() + static_cast<long>(at + duid));
}

std::string BlockReport::describe() const
{
    std::ostringstream s;
    for (const auto& p : problems) s << p << "\n";
    return s.str();
}

// Problems are collected and checking goes on after each one. Only a failed layout returns early,
// with no plain copy and no set results.
BlockReport verifyBlock(const unsigned char* bytes, size_t length, const BlockSpec& spec, const VerifyInput& input)
{
    BlockReport r;
    try {
        r.offsets = blockOffsets(spec, length);
    } catch (const std::invalid_argument& e) {
        r.problems.push_back(e.what());
        return r;
    }
    const BlockOffsets& o = r.offsets;
    // The copy starts as the raw bytes, so a clear block is checked as given and bytes past the
    // encrypted range stay untouched.
    r.plain.assign(bytes, bytes + length);

    if (spec.hasChecksum) {
        // The checksum covers every raw byte before it, before any decryption.
        const auto sum = sha256Of(bytes, length - kChecksum);
        if (std::memcmp(sum.data(), bytes + o.checksum, kChecksum) != 0) r.problems.push_back("checksum mismatch");
    }

    if (!input.protKey.empty()) {
        const size_t n = o.encryptedLength;
        // A 16-byte key selects AES-128 and a 32-byte key AES-256. CBC needs the range to be whole
        // 16-byte blocks.
        if (input.protKey.size() != 16 && input.protKey.size() != 32) {
            r.problems.push_back("ProtKey must be 16 or 32 bytes");
        } else if (n % 16 != 0) {
            r.problems.push_back("encrypted range is not a multiple of 16 bytes");
        } else {
            mbedtls_aes_context aes;
            mbedtls_aes_init(&aes);
            unsigned char iv[16] = {};
            std::vector<unsigned char> out(n);
            int rc = mbedtls_aes_setkey_dec(&aes, input.protKey.data(), static_cast<unsigned>(input.protKey.size() * 8));
            // Decryption starts at the block start with a zero IV. An empty range skips the cipher
            // call.
            if (rc == 0 && n > 0) rc = mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_DECRYPT, n, iv, bytes, out.data());
            mbedtls_aes_free(&aes);
            if (rc != 0) r.problems.push_back("AES decryption failed");
            else std::copy(out.begin(), out.end(), r.plain.begin());
        }
    }
    const unsigned char* p = r.plain.data();

    // From here every check reads the decrypted copy.
    if (o.endMarker != kNoOffset && std::memcmp(p + o.endMarker, kEndMarkerText, kMarker) != 0) {
        r.problems.push_back("end marker missing");
    }
    if (!input.duidLabel.empty() && o.duid != kNoOffset) {
        const auto h = sha256Of(reinterpret_cast<const unsigned char*>(input.duidLabel.data()), input.duidLabel.size());
        if (std::memcmp(h.data(), p + o.duid, kDuid) != 0) r.problems.push_back("DUID does not match its label");
    }

    for (size_t i = 0; i < o.sets.size(); ++i) {
        const SetOffsets& set = o.sets[i];
        SetResult res;
        const std::string name = "set " + std::to_string(i + 1) + ": ";
        const SetKeys noKeys;
        // Keys match sets by index. A set without keys gets empty ones, so none of its areas is
        // verified.
        const SetKeys& keys = i < input.sets.size() ? input.sets[i] : noKeys;

        const bool partialsHere = input.expectPartialsInSecondSet && i == 1;
        if (partialsHere) {
            // Records of the bytes from the payload to the end of the first set, resumed over
            // the bytes between there and each area.
            if (set.rsa != kNoOffset) {
                const unsigned char* rec = p + set.rsa;
                // The area must hold a 128-byte record followed by zeros to the end of the
                // 512-byte area.
                if (!recordHeaderMatches(rec, "SHA256 PARTIAL RESULT", 128) || !allZero(rec + 128, kRsaArea - 128)) {
                    r.problems.push_back(name + "RSA area does not hold a SHA-256 partial record");
                } else {
                    helper::Hash h;
                    h.init();
                    h.importPartial(reinterpret_cast<const sha256_partial_t*>(rec));
                    // The record is the hash state after the bytes from the payload to the end of
                    // the first set. Adding this set's bytes up to the area (its control block)
                    // must give the one-shot digest of the payload up to the area.
                    h.update(p + o.sets[0].end, set.rsa - o.sets[0].end);
                    unsigned char d[32];
                    h.finish(d);
                    if (sha256Of(p + o.payload, set.rsa - o.payload) != std::vector<unsigned char>(d, d + 32)) {
                        r.problems.push_back(name + "SHA-256 partial record does not resume to the signed range");
                    }
                }
            }
            if (set.pqc != kNoOffset) {
                const unsigned char* rec = p + set.pqc;
                if (!recordHeaderMatches(rec, "SHA3-512 PARTIAL RESULT", 256) || !allZero(rec + 256, kPqcArea - 256)) {
                    r.problems.push_back(name + "ML-DSA area does not hold a SHA3-512 partial record");
                } else {
                    helper::hash::SHA3_512 h;
                    h.importPartial(reinterpret_cast<const __sha3_512_partial*>(rec));
                    // For this area, the resumed bytes are this set's control block and, when
                    // present, its RSA area.
                    h.update(p + o.sets[0].end, set.pqc - o.sets[0].end);
                    data::Buffer d;
                    h.finish(d);
                    if (sha3Of(p + o.payload, set.pqc - o.payload) != std::vector<unsigned char>(d.data(), d.data() + 64)) {
                        r.problems.push_back(name + "SHA3-512 partial record does not resume to the signed range");
                    }
                }
            }
            // A set of partial records adds a result with nothing marked checked.
            r.sets.push_back(res);
            continue;
        }

        const bool haveRsaKey = keys.rsaPk != nullptr || !keys.rsaKeyPath.empty();
        if (set.rsa != kNoOffset && haveRsaKey) {
            res.rsaChecked = true;
            // A 4096-bit key gives a 512-byte signature that fills the area; a 2048-bit key gives
            // 256 bytes, and the rest must be zero.
            const size_t sigLen = rsaKeyBytes(keys);
            // The signed range runs from the payload to this area. It takes in the end marker,
            // DUID and control and, for the second set, the whole first set; the nonce is left
            // out.
            const auto digest = sha256Of(p + o.payload, set.rsa - o.payload);
            res.rsaValid = sigLen <= kRsaArea && rsaVerify(keys, digest.data(), p + set.rsa, sigLen) &&
                           allZero(p + set.rsa + sigLen, kRsaArea - sigLen);
            if (!res.rsaValid) r.problems.push_back(name + "RSA signature does not verify");
        } else if (haveRsaKey) {
            r.problems.push_back(name + "an RSA key was given but the set has no RSA area");
        }

        if (set.pqc != kNoOffset && !keys.mldsaPublicKey.empty()) {
            res.pqcChecked = true;
            // The public key's length decides the ML-DSA level.
            const auto* prm = mldsaParamsFor(keys.mldsaPublicKey.size());
            if (prm == nullptr) {
                r.problems.push_back(name + "ML-DSA public key of unknown length");
            } else {
                // The digest runs from the payload up to the ML-DSA area, so it includes this
                // set's RSA area when present.
                const auto digest = sha3Of(p + o.payload, set.pqc - o.payload);
                res.pqcValid = prm->signatureBytes <= kPqcArea &&
                               mldsa_draft::verify(prm->level, p + set.pqc, prm->signatureBytes, digest.data(),
                                                   digest.size(), keys.mldsaPublicKey.data(),
                                                   keys.mldsaPublicKey.size()) == 0 &&
                               allZero(p + set.pqc + prm->signatureBytes, kPqcArea - prm->signatureBytes);
                if (!res.pqcValid) r.problems.push_back(name + "ML-DSA signature does not verify");
            }
        } else if (!keys.mldsaPublicKey.empty()) {
            r.problems.push_back(name + "an ML-DSA key was given but the set has no ML-DSA area");
        }
        r.sets.push_back(res);
    }
    return r;
}

}  // namespace testsupport
