#include "mldsa/shake.h"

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
constexpr unsigned kRotations[24] = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                     27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr unsigned kLanes[24] = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                                 15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

inline uint64_t rotl(uint64_t x, unsigned n) { return (x << n) | (x >> (64 - n)); }

void keccakF1600(uint64_t st[25])
{
    uint64_t bc[5];
    for (unsigned round = 0; round < 24; ++round) {
        for (unsigned i = 0; i < 5; ++i) bc[i] = st[i] ^ st[i + 5] ^ st[i + 10] ^ st[i + 15] ^ st[i + 20];
        for (unsigned i = 0; i < 5; ++i) {
            uint64_t t = bc[(i + 4) % 5] ^ rotl(bc[(i + 1) % 5], 1);
            for (unsigned j = 0; j < 25; j += 5) st[j + i] ^= t;
        }
        uint64_t t = st[1];
        for (unsigned i = 0; i < 24; ++i) {
            unsigned j = kLanes[i];
            uint64_t next = st[j];
            st[j] = rotl(t, kRotations[i]);
            t = next;
        }
        for (unsigned j = 0; j < 25; j += 5) {
            for (unsigned i = 0; i < 5; ++i) bc[i] = st[j + i];
            for (unsigned i = 0; i < 5; ++i) st[j + i] ^= (~bc[(i + 1) % 5]) & bc[(i + 2) % 5];
        }
        st[0] ^= kRoundConstants[round];
    }
}

}  // namespace

Shake::Shake(size_t rate) : rate_(rate)
{
    for (auto& lane : state_) lane = 0;
}

Shake::~Shake() { wipe(state_, sizeof state_); }

void Shake::absorb(const uint8_t* in, size_t len)
{
    for (size_t i = 0; i < len; ++i) {
        state_[pos_ / 8] ^= static_cast<uint64_t>(in[i]) << (8 * (pos_ % 8));
        if (++pos_ == rate_) {
            keccakF1600(state_);
            pos_ = 0;
        }
    }
}

void Shake::finish()
{
    state_[pos_ / 8] ^= 0x1FULL << (8 * (pos_ % 8));
    state_[(rate_ - 1) / 8] ^= 0x80ULL << (8 * ((rate_ - 1) % 8));
    keccakF1600(state_);
    pos_ = 0;
    squeezing_ = true;
}

void Shake::squeeze(uint8_t* out, size_t len)
{
    if (!squeezing_) finish();
    for (size_t i = 0; i < len; ++i) {
        if (pos_ == rate_) {
            keccakF1600(state_);
            pos_ = 0;
        }
        out[i] = static_cast<uint8_t>(state_[pos_ / 8] >> (8 * (pos_ % 8)));
        ++pos_;
    }
}

void shake256(uint8_t* out, size_t outLen, const uint8_t* a, size_t aLen, const uint8_t* b, size_t bLen,
              const uint8_t* c, size_t cLen)
{
    Shake s(Shake::kRate256);
    s.absorb(a, aLen);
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
