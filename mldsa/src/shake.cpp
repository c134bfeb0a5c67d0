/*
 * Implements SHAKE128 and SHAKE256 as a Keccak sponge. absorb XORs input into the state bytes at
 * pos_ and runs the permutation each time rate bytes are filled. The first squeeze pads and
 * permutes once, then output is read from the same byte positions, permuting again when a block is
 * used up. All input must be absorbed before the first squeeze, and each Shake wipes its state
 * when destroyed. shake256 and shake128 wrap one object for a single hash.
 */
#include "mldsa/shake.h"

#include <bit>
#include <cstring>

#include "mldsa/mldsa.h"

namespace mldsa_draft {
namespace {

constexpr uint64_t kRoundConstants[24] = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL};
// Rotation offset of lane x + 5y, and where the π step moves it: (x, y) → (y, 2x + 3y).
constexpr unsigned kRho[25] = {0, 1, 62, 28, 27, 36, 44, 6, 55, 20, 3, 10, 43, 25, 39,
                               41, 45, 15, 21, 8, 18, 2, 61, 56, 14};
struct PiTable {
    unsigned dest[25];
    constexpr PiTable() : dest{}
    {
        // Lane x + 5y moves to y + 5·((2x + 3y) mod 5): lane 1 (x = 1, y = 0) goes to 10.
        for (unsigned i = 0; i < 25; ++i) dest[i] = i / 5 + 5 * ((2 * (i % 5) + 3 * (i / 5)) % 5);
    }
};
constexpr PiTable kPi;

// The & 63 avoids a shift by 64 when n is 0, which C++ leaves undefined.
inline uint64_t rotl(uint64_t x, unsigned n) { return (x << n) | (x >> ((64 - n) & 63)); }

void keccakF1600(uint64_t st[25])
{
    uint64_t a[25], b[25], c[5], d[5];
    for (unsigned i = 0; i < 25; ++i) a[i] = st[i];
    // Each round applies θ through c and d, ρ rotations and π moves together into b, χ across each
    // row, then ι on lane 0.
    for (unsigned round = 0; round < 24; ++round) {
#pragma GCC unroll 5
        for (unsigned x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
        for (unsigned x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
#pragma GCC unroll 25
        for (unsigned i = 0; i < 25; ++i) b[kPi.dest[i]] = rotl(a[i] ^ d[i % 5], kRho[i]);
#pragma GCC unroll 25
        for (unsigned i = 0; i < 25; ++i) {
            // Index of the first lane in i's row of five.
            const unsigned row = i - i % 5;
            a[i] = b[i] ^ (~b[row + (i + 1) % 5] & b[row + (i + 2) % 5]);
        }
        a[0] ^= kRoundConstants[round];
    }
    for (unsigned i = 0; i < 25; ++i) st[i] = a[i];
}

}  // namespace

Shake::Shake(size_t rate) : rate_(rate)
{
    for (auto& lane : state_) lane = 0;
}

Shake::~Shake() { wipe(state_, sizeof state_); }

void Shake::absorb(const uint8_t* in, size_t len)
{
    while (len > 0) {
        const size_t n = len < rate_ - pos_ ? len : rate_ - pos_;
        // Both branches map state byte j to lane j/8 at bit 8·(j mod 8), so output does not depend
        // on host byte order.
        if constexpr (std::endian::native == std::endian::little) {
            unsigned char* bytes = reinterpret_cast<unsigned char*>(state_) + pos_;
            for (size_t i = 0; i < n; ++i) bytes[i] ^= in[i];
        } else {
            for (size_t i = 0; i < n; ++i) state_[(pos_ + i) / 8] ^= static_cast<uint64_t>(in[i]) << (8 * ((pos_ + i) % 8));
        }
        pos_ += n;
        in += n;
        len -= n;
        // pos_ is always below rate_ on return, which finish relies on.
        if (pos_ == rate_) {
            keccakF1600(state_);
            pos_ = 0;
        }
    }
}

void Shake::finish()
{
    // 0x1F carries the SHAKE domain bits and the first pad bit, and 0x80 on the last rate byte
    // ends the padding; when pos_ is rate_ − 1 both land on one byte as 0x9F.
    state_[pos_ / 8] ^= 0x1FULL << (8 * (pos_ % 8));
    state_[(rate_ - 1) / 8] ^= 0x80ULL << (8 * ((rate_ - 1) % 8));
    keccakF1600(state_);
    pos_ = 0;
    squeezing_ = true;
}

void Shake::squeeze(uint8_t* out, size_t len)
{
    if (!squeezing_) finish();
    while (len > 0) {
        // The permutation runs only when more output is requested, so a call that ends exactly at
        // a block boundary leaves it to the next call.
        if (pos_ == rate_) {
            keccakF1600(state_);
            pos_ = 0;
        }
        const size_t n = len < rate_ - pos_ ? len : rate_ - pos_;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, reinterpret_cast<const unsigned char*>(state_) + pos_, n);
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(state_[(pos_ + i) / 8] >> (8 * ((pos_ + i) % 8)));
        }
        pos_ += n;
        out += n;
        len -= n;
    }
}

void shake256(uint8_t* out, size_t outLen, const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen,
              const uint8_t* c, size_t cLen)
{
    Shake s(Shake::kRate256);
    s.absorb(a, aLen);
    // b and c are skipped when null; absorbing the pieces one after another equals absorbing their
    // concatenation.
    if (b) s.absorb(b, bLen);
    if (c) s.absorb(c, cLen);
    s.squeeze(out, outLen);
}

void shake128(uint8_t* out, size_t outLen, const uint8_t* in, size_t inLen)
{
    Shake s(Shake::kRate128);
    s.absorb(in, inLen);
    s.squeeze(out, outLen);
}

}  // namespace mldsa_draft
