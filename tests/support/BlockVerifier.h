#pragma once

// An independent checker of data blocks for tests: it works out the layout of a block from the
// layout rules alone (nonce, payload, trailer, checksum), checks the checksum, decrypts a copy,
// and verifies each signature that it has a key for over the range that signature must cover,
// with mbedTLS (SHA-256, SHA3-512, AES, RSASSA-PSS) and the ML-DSA module's verify. It shares no
// code with the block classes it checks.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <mbedtls/pk.h>

#include "data/AuthScheme.h"

namespace testsupport {

enum class BlockKind {
    Plain,       // no trailer; encryption covers every byte before the checksum
    SignNone,    // end marker, DUID, control (48 bytes)
    SignSingle,  // end marker, DUID, one signature set
    SignDouble,  // end marker, DUID, chipset set, device set
};

struct BlockSpec {
    BlockKind kind = BlockKind::Plain;
    data::KRVScheme scheme;  // SignSingle uses the chipset half; SignDouble both halves
    bool hasChecksum = false;
    bool hasNonce = false;

    static BlockSpec plain(bool hasChecksum, bool hasNonce);
    static BlockSpec unsignedTrailer(bool hasChecksum, bool hasNonce);
    static BlockSpec single(const data::AuthScheme& scheme, bool hasChecksum, bool hasNonce);
    static BlockSpec dual(const data::KRVScheme& scheme, bool hasChecksum, bool hasNonce);
};

// Public keys of one signature set. An RSA key is a key file (public or private, PEM or DER) or an
// already parsed mbedTLS context (used when set); an ML-DSA key is the raw public key (its length
// gives the level). A set without a key for an area is not verified in that area.
struct SetKeys {
    std::string rsaKeyPath;
    bool rsaKeyIsPublic = true;
    const mbedtls_pk_context* rsaPk = nullptr;
    std::vector<unsigned char> mldsaPublicKey;
};

// The keys of a set signed with the RSA private key file at `path`.
inline SetKeys privateRsaKey(const std::string& path) { return SetKeys{path, false, nullptr, {}}; }

struct VerifyInput {
    std::vector<SetKeys> sets;           // [0]: first set, [1]: second set
    std::vector<unsigned char> protKey;  // 16 or 32 bytes when the block is encrypted; empty: clear
    std::string duidLabel;               // when given: the DUID field must be the label's DUID
    // The second set carries the first set's partial records instead of signatures (no second
    // party yet): its present areas must resume to the digests of the bytes up to them.
    bool expectPartialsInSecondSet = false;
};

inline constexpr size_t kNoOffset = SIZE_MAX;

// Offsets from the block start; kNoOffset for a part the block does not have.
struct SetOffsets {
    size_t control = kNoOffset;
    size_t rsa = kNoOffset;
    size_t pqc = kNoOffset;
    size_t end = kNoOffset;
};

struct BlockOffsets {
    size_t nonce = kNoOffset;
    size_t payload = 0;
    size_t payloadLength = 0;
    size_t endMarker = kNoOffset;
    size_t duid = kNoOffset;
    size_t checksum = kNoOffset;
    size_t encryptedLength = 0;  // from the block start
    std::vector<SetOffsets> sets;
};

// The layout of a block of `length` bytes; throws std::invalid_argument when it cannot hold the
// fixed parts.
BlockOffsets blockOffsets(const BlockSpec& spec, size_t length);
// Bytes of a block around a payload of the given length.
size_t blockSize(const BlockSpec& spec, size_t payloadLength);
// Writes the label's DUID into the DUID field of the block of `length` bytes at `at` (for
// hand-made inputs whose fixed fields must hold).
void putDUID(std::vector<unsigned char>& bytes, size_t at, size_t length, const BlockSpec& spec, const std::string& label);

struct SetResult {
    bool rsaChecked = false;
    bool rsaValid = false;
    bool pqcChecked = false;
    bool pqcValid = false;
};

struct BlockReport {
    BlockOffsets offsets;
    std::vector<unsigned char> plain;  // the decrypted copy (the bytes themselves when clear)
    std::vector<SetResult> sets;
    std::vector<std::string> problems;

    bool ok() const { return problems.empty(); }
    std::string describe() const;
};

BlockReport verifyBlock(const unsigned char* bytes, size_t length, const BlockSpec& spec, const VerifyInput& input);
inline BlockReport verifyBlock(const std::vector<unsigned char>& bytes, const BlockSpec& spec, const VerifyInput& input)
{
    return verifyBlock(bytes.data(), bytes.size(), spec, input);
}

}  // namespace testsupport
