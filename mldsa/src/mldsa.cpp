// ML-DSA of the FIPS 204 initial public draft (2023-08-24). Arithmetic follows the structure of the
// draft's reference code: coefficients as signed 32-bit numbers, NTT with Montgomery reduction.
//
// Where the draft and the final standard part ways, this follows the draft:
// - (ρ, ρ′, K) = SHAKE256(ξ), nothing appended to ξ;
// - μ = SHAKE256(tr ‖ M) over the raw message, no context prefix;
// - SampleInBall reads only the first 32 bytes of c̃;
// - ExpandMask takes the first 32·c bytes of each SHAKE256(ρ′ ‖ κ+r) stream.
// Verification also requires hint indices to increase strictly within a polynomial.

#include "mldsa/mldsa.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "mldsa/shake.h"

namespace mldsa_draft {
namespace {

// q = 2^23 − 2^13 + 1 = 8388608 − 8192 + 1; every reduction below returns values congruent modulo
// this prime.
constexpr int32_t Q = 8380417;
constexpr unsigned N = 256;
constexpr unsigned D = 13;
constexpr int32_t QINV = 58728449;  // q^-1 mod 2^32
// KMAX and LMAX equal the largest k and l in kParams (8 and 7, at level 5) and size every fixed
// array in Work.
constexpr unsigned KMAX = 8;
constexpr unsigned LMAX = 7;
constexpr size_t CRH = 64;          // tr, μ, ρ′
// Signing attempts before giving up: a key needs about 4 to 5 on average, so the cap changes no
// real outcome; it only guarantees that the loop ends and that the 16-bit mask nonce never wraps.
constexpr uint32_t kMaxSignAttempts = 1000;

// ---- modular arithmetic -----------------------------------------------------------------------

constexpr int32_t montgomeryReduce(int64_t a)
{
    // Returns a·2^−32 mod q. t is chosen so that a − t·q is divisible by 2^32, which makes the
    // shift exact; for |a| < 2^31·q the result lies in (−q, q).
    int32_t t = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(a)) * static_cast<uint32_t>(QINV));
    return static_cast<int32_t>((a - static_cast<int64_t>(t) * Q) >> 32);
}

constexpr int32_t reduce32(int32_t a)
{
    int32_t t = (a + (1 << 22)) >> 23;
    return a - t * Q;
}

// The arithmetic shift is all ones only for negative a, so q is added only then: −3 becomes q − 3.
constexpr int32_t caddq(int32_t a) { return a + ((a >> 31) & Q); }

// Square-and-multiply modulo q. Operands stay below q, so each product fits in int64; it is used
// only at compile time for the tables.
constexpr int64_t powMod(int64_t b, uint64_t e)
{
    int64_t r = 1;
    b %= Q;
    while (e) {
        if (e & 1) r = r * b % Q;
        b = b * b % Q;
        e >>= 1;
    }
    return r;
}

// zetas[i] = 2^32 · ζ^brv8(i) mod q in centred form, ζ = 1753 the 512th root of unity.
struct Zetas {
    int32_t z[N];
    constexpr Zetas() : z{}
    {
        // Multiplying by 2^32 mod q puts each twiddle in Montgomery form, so
        // montgomeryReduce(zeta·x) yields ζ^e·x with no stray factor.
        const int64_t mont = powMod(2, 32);
        for (unsigned i = 0; i < N; ++i) {
            unsigned br = 0;
            // Reverses the 8 bits of i: i = 1 gives br = 128.
            for (unsigned b = 0; b < 8; ++b) br |= ((i >> b) & 1U) << (7 - b);
            int64_t v = powMod(1753, br) * mont % Q;
            if (v > Q / 2) v -= Q;
            z[i] = static_cast<int32_t>(v);
        }
        // Entry 0 is never read: ntt starts at ++k = 1 and invnttToMont stops at --k = 1.
        z[0] = 0;
    }
};
constexpr Zetas kZetas;
static_assert(kZetas.z[1] == 25847 && kZetas.z[255] == 1976782, "NTT twiddle factors");
constexpr int32_t kInvNttFactor = static_cast<int32_t>(powMod(2, 56));  // 2^64 / 256 mod q
static_assert(kInvNttFactor == 41978);

struct Poly {
    int32_t c[N];
};

// In-place forward transform: eight Cooley–Tukey layers, len 128 down to 1, use zetas 1 … 255 in
// order, with no reduction between layers.
void ntt(Poly& p)
{
    int32_t* a = p.c;
    unsigned k = 0;
    for (unsigned len = 128; len > 0; len >>= 1) {
        for (unsigned start = 0; start < N; start += 2 * len) {
            const int32_t zeta = kZetas.z[++k];
            for (unsigned j = start; j < start + len; ++j) {
                int32_t t = montgomeryReduce(static_cast<int64_t>(zeta) * a[j + len]);
                a[j + len] = a[j] - t;
                a[j] = a[j] + t;
            }
        }
    }
}

// Inverse NTT; the result is multiplied by 2^32 (leaves the Montgomery domain of products).
void invnttToMont(Poly& p)
{
    int32_t* a = p.c;
    // Walks the zetas backwards from 255 to 1 with negated values, undoing the forward layers in
    // reverse order.
    unsigned k = 256;
    for (unsigned len = 1; len < N; len <<= 1) {
        for (unsigned start = 0; start < N; start += 2 * len) {
            const int32_t zeta = -kZetas.z[--k];
            for (unsigned j = start; j < start + len; ++j) {
                int32_t t = a[j];
                a[j] = t + a[j + len];
                a[j + len] = t - a[j + len];
                a[j + len] = montgomeryReduce(static_cast<int64_t>(zeta) * a[j + len]);
            }
        }
    }
    // The Montgomery step divides 2^56 by 2^32, leaving 2^24 = 2^32/256: it applies the 1/256 of
    // the inverse transform and the 2^32 that cancels the 2^−32 of pointwise.
    for (unsigned j = 0; j < N; ++j) a[j] = montgomeryReduce(static_cast<int64_t>(kInvNttFactor) * a[j]);
}

// Each product carries a factor 2^−32, which invnttToMont cancels, so pointwise followed by
// invnttToMont gives the plain product.
void pointwise(Poly& r, const Poly& a, const Poly& b)
{
    for (unsigned i = 0; i < N; ++i) r.c[i] = montgomeryReduce(static_cast<int64_t>(a.c[i]) * b.c[i]);
}

void reduce(Poly& p)
{
    for (auto& x : p.c) x = reduce32(x);
}

void caddq(Poly& p)
{
    for (auto& x : p.c) x = caddq(x);
}

// 1 if some |coefficient| >= bound (coefficients reduced by reduce32).
bool exceeds(const Poly& p, int32_t bound)
{
    // x − (t & 2x) is |x| without a branch: for x = −5, t = −1 and −5 − (−10) = 5. Every
    // coefficient is scanned even after a hit.
    bool out = false;
    for (int32_t x : p.c) {
        int32_t t = x >> 31;
        t = x - (t & 2 * x);
        out |= t >= bound;
    }
    return out;
}

// ---- rounding -------------------------------------------------------------------------------

int32_t decompose(int32_t* a0, int32_t a, int32_t gamma2)
{
    // a must lie in [0, q). a1 starts as ⌈a/128⌉, then a multiply and shift stands in for division
    // by 2·γ2, and the top value (16 or 44) wraps to 0. With γ2 = (q−1)/32 and a = q − 1: a1 =
    // 65472, 69205952 >> 22 = 16, masked to 0; a0 = q − 1 exceeds (q−1)/2, so it becomes −1.
    int32_t a1 = (a + 127) >> 7;
    if (gamma2 == (Q - 1) / 32) {
        a1 = (a1 * 1025 + (1 << 21)) >> 22;
        a1 &= 15;
    } else {
        a1 = (a1 * 11275 + (1 << 23)) >> 24;
        a1 ^= ((43 - a1) >> 31) & a1;
    }
    *a0 = a - a1 * 2 * gamma2;
    *a0 -= (((Q - 1) / 2 - *a0) >> 31) & Q;
    return a1;
}

// A hint is set when a0 falls outside [−γ2, γ2], or sits exactly at −γ2 with nonzero high bits.
bool makeHint(int32_t a0, int32_t a1, int32_t gamma2)
{
    return a0 > gamma2 || a0 < -gamma2 || (a0 == -gamma2 && a1 != 0);
}

// With a hint, the high part moves one step toward the sign of a0, wrapping modulo 16 or 44: γ2 =
// (q−1)/88, a1 = 43 and a0 > 0 give 0.
int32_t useHint(int32_t a, bool hint, int32_t gamma2)
{
    int32_t a0;
    int32_t a1 = decompose(&a0, a, gamma2);
    if (!hint) return a1;
    if (gamma2 == (Q - 1) / 32) return a0 > 0 ? (a1 + 1) & 15 : (a1 - 1) & 15;
    if (a0 > 0) return a1 == 43 ? 0 : a1 + 1;
    return a1 == 0 ? 43 : a1 - 1;
}

// ---- bit packing (coefficient i in bits i·b … i·b+b−1, LSB first) -----------------------------

void packBits(uint8_t* out, const uint32_t* v, unsigned bits)
{
    // Writes exactly 32·bits bytes, because 256·bits is a multiple of 8 and acc is empty at the
    // end. Each v[i] must fit in bits bits, or its high bits spill into the next field.
    uint64_t acc = 0;
    unsigned have = 0;
    size_t o = 0;
    for (unsigned i = 0; i < N; ++i) {
        acc |= static_cast<uint64_t>(v[i]) << have;
        have += bits;
        while (have >= 8) {
            out[o++] = static_cast<uint8_t>(acc);
            acc >>= 8;
            have -= 8;
        }
    }
}

// Reads exactly 32·bits bytes. acc never holds more than bits + 7 bits, so 64 bits suffice for up
// to 20-bit fields.
void unpackBits(uint32_t* v, const uint8_t* in, unsigned bits)
{
    uint64_t acc = 0;
    unsigned have = 0;
    size_t o = 0;
    const uint64_t mask = (1ULL << bits) - 1;
    for (unsigned i = 0; i < N; ++i) {
        while (have < bits) {
            acc |= static_cast<uint64_t>(in[o++]) << have;
            have += 8;
        }
        v[i] = static_cast<uint32_t>(acc & mask);
        acc >>= bits;
        have -= bits;
    }
}

// Packs offset − coefficient (offset 0: the coefficient itself) in `bits` bits.
void packOffset(uint8_t* out, const Poly& p, int32_t offset, unsigned bits, bool negate)
{
    // With negate, stores offset − c, which maps a range centred on zero to non-negative fields: η
    // = 2 turns [−2, 2] into [0, 4] in 3 bits, and t0 in (−2^12, 2^12] becomes [0, 2^13) in 13
    // bits.
    uint32_t v[N];
    for (unsigned i = 0; i < N; ++i) v[i] = static_cast<uint32_t>(negate ? offset - p.c[i] : p.c[i]);
    packBits(out, v, bits);
    wipe(v, sizeof v);
}

// Inverts packOffset without range checks: with η = 2 a field value of 7 yields 2 − 7 = −5, which
// is why checkKeyPair bounds s1 and s2 afterwards.
void unpackOffset(Poly& p, const uint8_t* in, int32_t offset, unsigned bits, bool negate)
{
    uint32_t v[N];
    unpackBits(v, in, bits);
    for (unsigned i = 0; i < N; ++i) p.c[i] = negate ? offset - static_cast<int32_t>(v[i]) : static_cast<int32_t>(v[i]);
    wipe(v, sizeof v);
}

// ---- parameter sets -------------------------------------------------------------------------

constexpr Params kParams[] = {
    {2, 4, 4, 2, 39, 78, 1 << 17, (Q - 1) / 88, 80, 32, 1312, 2560, 2420},
    {3, 6, 5, 4, 49, 196, 1 << 19, (Q - 1) / 32, 55, 48, 1952, 4032, 3309},
    {5, 8, 7, 2, 60, 120, 1 << 19, (Q - 1) / 32, 75, 64, 2592, 4896, 4627},
};

// 3 bits hold 2η = 4 and 4 bits hold 2η = 8.
unsigned etaBits(const Params& p) { return p.eta == 2 ? 3 : 4; }
// z fields span [0, 2γ1): 2^18 values for γ1 = 2^17, 2^20 for γ1 = 2^19.
unsigned zBits(const Params& p) { return p.gamma1 == (1 << 17) ? 18 : 20; }
// w1 takes 44 values (0 … 43) for γ2 = (q−1)/88 and 16 values for (q−1)/32.
unsigned w1Bits(const Params& p) { return p.gamma2 == (Q - 1) / 88 ? 6 : 4; }
size_t etaPolyBytes(const Params& p) { return 32 * etaBits(p); }
size_t zPolyBytes(const Params& p) { return 32 * zBits(p); }
size_t w1PolyBytes(const Params& p) { return 32 * w1Bits(p); }
// t1 uses 10 bits, so 256·10/8 = 320 bytes; t0 uses 13 bits, so 416 bytes. The kParams sizes
// follow: level 2 has a public key of 32 + 4·320 = 1312 bytes and a signature of 32 + 4·576 + 80 +
// 4 = 2420.
constexpr size_t kT1PolyBytes = 320;
constexpr size_t kT0PolyBytes = 416;

// ---- sampling -------------------------------------------------------------------------------

// Â[r][s] from SHAKE128(ρ ‖ s ‖ r), rejection sampling of 23-bit values below q.
void sampleUniform(Poly& a, const uint8_t rho[32], uint8_t col, uint8_t row)
{
    // Entries are treated as already in the NTT domain, so matrixTimes pairs them directly with
    // transformed vectors.
    Shake xof(Shake::kRate128);
    const uint8_t nonce[2] = {col, row};
    xof.absorb(rho, 32);
    xof.absorb(nonce, 2);
    // 168 = 56·3, so no 3-byte candidate straddles two squeezed blocks.
    uint8_t buf[Shake::kRate128];  // a multiple of 3
    unsigned ctr = 0;
    while (ctr < N) {
        xof.squeeze(buf, sizeof buf);
        for (size_t pos = 0; pos + 3 <= sizeof buf && ctr < N; pos += 3) {
            uint32_t t = buf[pos] | (static_cast<uint32_t>(buf[pos + 1]) << 8) | (static_cast<uint32_t>(buf[pos + 2]) << 16);
            // Keeps 23 bits and accepts values below q; q is just under 2^23, so nearly every
            // candidate is accepted.
            t &= 0x7FFFFF;
            if (t < static_cast<uint32_t>(Q)) a.c[ctr++] = static_cast<int32_t>(t);
        }
    }
}

// s1/s2 polynomial from SHAKE256(ρ′ ‖ nonce), coefficients in [−η, η].
void sampleEta(Poly& a, const uint8_t rhoPrime[CRH], uint16_t nonce, unsigned eta)
{
    Shake xof(Shake::kRate256);
    // The 16-bit nonce is absorbed low byte first.
    const uint8_t n[2] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8)};
    xof.absorb(rhoPrime, CRH);
    xof.absorb(n, 2);
    uint8_t buf[Shake::kRate256];
    unsigned ctr = 0;
    while (ctr < N) {
        xof.squeeze(buf, sizeof buf);
        for (size_t pos = 0; pos < sizeof buf && ctr < N; ++pos) {
            uint32_t nib[2] = {buf[pos] & 0x0FU, static_cast<uint32_t>(buf[pos] >> 4)};
            for (uint32_t t : nib) {
                if (ctr >= N) break;
                // For η = 2, nibbles 0 … 14 are kept and t % 5 maps them evenly, three each, onto
                // 0 … 4: t = 7 yields 2 − 2 = 0. For η = 4, nibbles 0 … 8 give 4 − t. The low
                // nibble is used before the high one.
                if (eta == 2 && t < 15) {
                    a.c[ctr++] = 2 - static_cast<int32_t>(t % 5);
                } else if (eta == 4 && t < 9) {
                    a.c[ctr++] = 4 - static_cast<int32_t>(t);
                }
            }
        }
    }
    wipe(buf, sizeof buf);
}

// y polynomial: the first 32·c bytes of SHAKE256(ρ′ ‖ nonce), coefficient γ1 − value.
void sampleMask(Poly& a, const uint8_t rhoPrime[CRH], uint16_t nonce, const Params& p)
{
    // 640 bytes is the largest zPolyBytes (20 bits × 32); only zPolyBytes(p) of it is filled. γ1 −
    // v with v in [0, 2γ1) falls in (−γ1, γ1].
    uint8_t buf[640];
    const uint8_t n[2] = {static_cast<uint8_t>(nonce), static_cast<uint8_t>(nonce >> 8)};
    shake256(buf, zPolyBytes(p), rhoPrime, CRH, n, 2);
    unpackOffset(a, buf, p.gamma1, zBits(p), true);
    wipe(buf, sizeof buf);
}

// c with τ coefficients ±1, from the first 32 bytes of c̃.
void sampleInBall(Poly& c, const uint8_t* ctilde, unsigned tau)
{
    // An inside-out shuffle: position i takes the value at a uniform index b ≤ i, and b receives
    // the new ±1, so exactly τ coefficients end up nonzero.
    Shake xof(Shake::kRate256);
    xof.absorb(ctilde, 32);
    uint8_t signBytes[8];
    xof.squeeze(signBytes, 8);
    uint64_t signs = 0;
    // The first 8 squeezed bytes give 64 sign bits, lowest first, one per nonzero coefficient; τ
    // is at most 60.
    for (unsigned i = 0; i < 8; ++i) signs |= static_cast<uint64_t>(signBytes[i]) << (8 * i);
    for (auto& x : c.c) x = 0;
    for (unsigned i = N - tau; i < N; ++i) {
        uint8_t b;
        do {
            xof.squeeze(&b, 1);
        } while (b > i);
        c.c[i] = c.c[b];
        c.c[b] = 1 - 2 * static_cast<int32_t>(signs & 1);
        signs >>= 1;
    }
}

// ---- working memory -------------------------------------------------------------------------

struct Work {
    // 126 polynomials of 1 KiB each, sized for the largest parameter set. y and z double as
    // scratch, and h holds c·s2, then c·t0, then the hint bits.
    Poly mat[KMAX][LMAX];
    Poly s1[LMAX], s2[KMAX], t0[KMAX], t1[KMAX];
    Poly y[LMAX], z[LMAX], w1[KMAX], w0[KMAX], h[KMAX];
    Poly cp;
    // ρ (32 bytes), ρ′ (CRH), K (32), in the order keygen splits SHAKE256(ξ).
    uint8_t seeds[32 + CRH + 32];  // ρ, ρ′, K
    uint8_t tr[CRH], mu[CRH];
    // 192 = 6 bits × 32, the largest w1PolyBytes; the ctilde buffers fit the largest c̃ of 64
    // bytes.
    uint8_t w1Packed[KMAX * 192];
    uint8_t ctilde[64], ctilde2[64];
};

// Heap workspace, wiped before it is released.
struct WorkPtr {
    // Allocated with new, so a failed allocation throws rather than yielding null.
    Work* w = new Work;
    ~WorkPtr()
    {
        wipe(w, sizeof *w);
        delete w;
    }
    Work* operator->() const { return w; }
};

// Entry (r, s) is seeded with the bytes (s, r), column first.
void expandMatrix(Work& w, const Params& p, const uint8_t rho[32])
{
    for (unsigned r = 0; r < p.k; ++r)
        for (unsigned s = 0; s < p.l; ++s) sampleUniform(w.mat[r][s], rho, static_cast<uint8_t>(s), static_cast<uint8_t>(r));
}

// out[r] = Σ_s Â[r][s] ∘ v[s] (Montgomery products)
void matrixTimes(Poly* out, const Work& w, const Params& p, const Poly* v)
{
    // A sum of l Montgomery products, each in (−q, q), stays below 7·q ≈ 5.9·10^7, inside int32;
    // callers reduce before the inverse transform.
    Poly t;
    for (unsigned r = 0; r < p.k; ++r) {
        pointwise(out[r], w.mat[r][0], v[0]);
        for (unsigned s = 1; s < p.l; ++s) {
            pointwise(t, w.mat[r][s], v[s]);
            for (unsigned i = 0; i < N; ++i) out[r].c[i] += t.c[i];
        }
    }
    wipe(&t, sizeof t);
}

// t = A·s1 + s2 split into t1·2^d + t0 (w.mat, w.s1 and w.s2 set; w.y is scratch).
void computeT(Work& w, const Params& p)
{
    // Transforms a copy in y so that s1 stays in normal form for packing.
    for (unsigned s = 0; s < p.l; ++s) {
        w.y[s] = w.s1[s];
        ntt(w.y[s]);
    }
    matrixTimes(w.t1, w, p, w.y);
    for (unsigned r = 0; r < p.k; ++r) {
        Poly& t = w.t1[r];
        reduce(t);
        invnttToMont(t);
        for (unsigned i = 0; i < N; ++i) {
            int32_t a = caddq(t.c[i] + w.s2[r].c[i]);
            // Rounds ties downward: a = 4096 gives a1 = 0 and t0 = 4096, while a = 4097 gives a1 =
            // 1 and t0 = −4095, so t0 lies in (−2^12, 2^12].
            int32_t a1 = (a + (1 << (D - 1)) - 1) >> D;
            w.t0[r].c[i] = a - (a1 << D);
            t.c[i] = a1;
        }
    }
}

void packW1(uint8_t* out, const Poly* w1, const Params& p)
{
    // w1 coefficients are non-negative and are packed as they are, k·w1PolyBytes bytes in all.
    for (unsigned r = 0; r < p.k; ++r) packOffset(out + r * w1PolyBytes(p), w1[r], 0, w1Bits(p), false);
}

}  // namespace

// A null pointer or zero length does nothing.
void wipe(void* p, size_t len)
{
    // explicit_bzero is kept by the optimiser even when the memory is freed right after.
    if (p && len) explicit_bzero(p, len);
}

// getrandom may return fewer bytes than asked or fail with EINTR, and the loop continues until len
// bytes have arrived. Any other error returns −1 and leaves buf partly filled.
int randomBytes(uint8_t* buf, size_t len)
{
    while (len > 0) {
        ssize_t got = getrandom(buf, len, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        buf += got;
        len -= static_cast<size_t>(got);
    }
    return 0;
}

// Returns a pointer into the static table, or nullptr for any level other than 2, 3 or 5.
const Params* params(int level)
{
    for (const auto& p : kParams)
        if (p.level == level) return &p;
    return nullptr;
}

// pk and sk must hold p.publicKeyBytes and p.secretKeyBytes. It returns −1 only for an unknown
// level, and the same ξ always gives the same key pair.
int keygen(int level, const uint8_t xi[kSeedBytes], uint8_t* pk, uint8_t* sk)
{
    const Params* pp = params(level);
    if (!pp) return -1;
    const Params& p = *pp;
    WorkPtr w;
    shake256(w->seeds, sizeof w->seeds, xi, kSeedBytes);
    const uint8_t* rho = w->seeds;
    const uint8_t* rhoPrime = w->seeds + 32;
    const uint8_t* key = w->seeds + 32 + CRH;

    expandMatrix(*w.w, p, rho);
    // Nonces 0 … l−1 for s1 and l … l+k−1 for s2 keep every stream distinct.
    for (unsigned s = 0; s < p.l; ++s) sampleEta(w->s1[s], rhoPrime, static_cast<uint16_t>(s), p.eta);
    for (unsigned r = 0; r < p.k; ++r) sampleEta(w->s2[r], rhoPrime, static_cast<uint16_t>(p.l + r), p.eta);

    computeT(*w.w, p);

    std::memcpy(pk, rho, 32);
    for (unsigned r = 0; r < p.k; ++r) packOffset(pk + 32 + r * kT1PolyBytes, w->t1[r], 0, 10, false);
    // tr hashes the whole packed public key, so pk must be complete first.
    shake256(w->tr, CRH, pk, p.publicKeyBytes);

    uint8_t* o = sk;
    std::memcpy(o, rho, 32);
    o += 32;
    std::memcpy(o, key, 32);
    o += 32;
    std::memcpy(o, w->tr, CRH);
    o += CRH;
    for (unsigned s = 0; s < p.l; ++s, o += etaPolyBytes(p)) packOffset(o, w->s1[s], static_cast<int32_t>(p.eta), etaBits(p), true);
    for (unsigned r = 0; r < p.k; ++r, o += etaPolyBytes(p)) packOffset(o, w->s2[r], static_cast<int32_t>(p.eta), etaBits(p), true);
    // t0 is stored as 2^12 − t0 in 13 bits.
    for (unsigned r = 0; r < p.k; ++r, o += kT0PolyBytes) packOffset(o, w->t0[r], 1 << (D - 1), D, true);
    return 0;
}

// sk is parsed without checks; checkKeyPair validates it. The same rnd, message and key give the
// same signature. sig is written only when an attempt is accepted; otherwise −1 is returned and
// sig stays as it was.
int sign(int level, uint8_t* sig, const uint8_t* msg, size_t msgLen, const uint8_t* sk, const uint8_t rnd[kSeedBytes])
{
    const Params* pp = params(level);
    if (!pp) return -1;
    const Params& p = *pp;
    WorkPtr w;

    // sk = ρ ‖ K ‖ tr ‖ s1 ‖ s2 ‖ t0
    uint8_t* rho = w->seeds;
    uint8_t* rhoPrime = w->seeds + 32;
    uint8_t* key = w->seeds + 32 + CRH;
    const uint8_t* in = sk;
    std::memcpy(rho, in, 32);
    in += 32;
    std::memcpy(key, in, 32);
    in += 32;
    std::memcpy(w->tr, in, CRH);
    in += CRH;
    for (unsigned s = 0; s < p.l; ++s, in += etaPolyBytes(p)) unpackOffset(w->s1[s], in, static_cast<int32_t>(p.eta), etaBits(p), true);
    for (unsigned r = 0; r < p.k; ++r, in += etaPolyBytes(p)) unpackOffset(w->s2[r], in, static_cast<int32_t>(p.eta), etaBits(p), true);
    for (unsigned r = 0; r < p.k; ++r, in += kT0PolyBytes) unpackOffset(w->t0[r], in, 1 << (D - 1), D, true);

    // μ binds the message to the key through tr; ρ′ then mixes K, rnd and μ.
    shake256(w->mu, CRH, w->tr, CRH, msg, msgLen);
    shake256(rhoPrime, CRH, key, 32, rnd, kSeedBytes, w->mu, CRH);

    expandMatrix(*w.w, p, rho);
    // s1, s2 and t0 are transformed once, because each attempt only multiplies them by a new c.
    for (unsigned s = 0; s < p.l; ++s) ntt(w->s1[s]);
    for (unsigned r = 0; r < p.k; ++r) {
        ntt(w->s2[r]);
        ntt(w->t0[r]);
    }

    const size_t zBytes = zPolyBytes(p);
    // κ advances by l per attempt, so the largest nonce, 999·7 + 6 = 6999, stays far below 2^16.
    for (uint32_t attempt = 0, kappa = 0; attempt < kMaxSignAttempts; ++attempt, kappa += p.l) {
        for (unsigned s = 0; s < p.l; ++s) {
            sampleMask(w->y[s], rhoPrime, static_cast<uint16_t>(kappa + s), p);
            // z first holds NTT(y) for A·y; it is overwritten with y + c·s1 only after matrixTimes
            // has used it.
            w->z[s] = w->y[s];
            ntt(w->z[s]);
        }
        matrixTimes(w->w1, *w.w, p, w->z);
        for (unsigned r = 0; r < p.k; ++r) {
            reduce(w->w1[r]);
            invnttToMont(w->w1[r]);
            caddq(w->w1[r]);
            // caddq lifts negative coefficients before decompose; w1 then holds the high bits and
            // w0 the low bits.
            for (unsigned i = 0; i < N; ++i) w->w1[r].c[i] = decompose(&w->w0[r].c[i], w->w1[r].c[i], p.gamma2);
        }
        packW1(w->w1Packed, w->w1, p);
        // c̃ is SHAKE256 of μ followed by packed w1, ctildeBytes long.
        shake256(w->ctilde, p.ctildeBytes, w->mu, CRH, w->w1Packed, p.k * w1PolyBytes(p));
        sampleInBall(w->cp, w->ctilde, p.tau);
        ntt(w->cp);

        bool reject = false;
        for (unsigned s = 0; s < p.l && !reject; ++s) {
            pointwise(w->z[s], w->cp, w->s1[s]);
            invnttToMont(w->z[s]);
            // z = y + c·s1; reduce32 keeps the values in the form exceeds expects.
            for (unsigned i = 0; i < N; ++i) w->z[s].c[i] += w->y[s].c[i];
            reduce(w->z[s]);
            reject = exceeds(w->z[s], p.gamma1 - p.beta);
        }
        if (reject) continue;
        for (unsigned r = 0; r < p.k && !reject; ++r) {
            pointwise(w->h[r], w->cp, w->s2[r]);
            invnttToMont(w->h[r]);
            // w0 becomes the low bits of w − c·s2.
            for (unsigned i = 0; i < N; ++i) w->w0[r].c[i] -= w->h[r].c[i];
            reduce(w->w0[r]);
            reject = exceeds(w->w0[r], p.gamma2 - p.beta);
        }
        if (reject) continue;
        unsigned hints = 0;
        for (unsigned r = 0; r < p.k && !reject; ++r) {
            pointwise(w->h[r], w->cp, w->t0[r]);
            invnttToMont(w->h[r]);
            reduce(w->h[r]);
            // When this bound fails, the hint loop still finishes the current polynomial before
            // the outer loop stops.
            reject = exceeds(w->h[r], p.gamma2);
            for (unsigned i = 0; i < N; ++i) {
                // From here h holds 0 or 1 per coefficient, and hints counts them against ω.
                w->w0[r].c[i] += w->h[r].c[i];
                bool hint = makeHint(w->w0[r].c[i], w->w1[r].c[i], p.gamma2);
                w->h[r].c[i] = hint;
                hints += hint;
            }
        }
        if (reject || hints > p.omega) continue;

        // sig = c̃ ‖ z ‖ h
        uint8_t* o = sig;
        std::memcpy(o, w->ctilde, p.ctildeBytes);
        o += p.ctildeBytes;
        for (unsigned s = 0; s < p.l; ++s, o += zBytes) packOffset(o, w->z[s], p.gamma1, zBits(p), true);
        // The hint section is ω + k bytes: indices first, unused slots zero, then k cumulative
        // counters. With k = 4, hints at 3 and 9 in polynomial 0 and at 5 in polynomial 2 give the
        // bytes 3, 9, 5 and the counters 2, 2, 3, 3.
        std::memset(o, 0, p.omega + p.k);
        unsigned idx = 0;
        for (unsigned r = 0; r < p.k; ++r) {
            for (unsigned i = 0; i < N; ++i)
                if (w->h[r].c[i]) o[idx++] = static_cast<uint8_t>(i);
            o[p.omega + r] = static_cast<uint8_t>(idx);
        }
        return 0;
    }
    // Reached only after kMaxSignAttempts rejected attempts.
    return -1;
}

// Draws a fresh rnd from the OS; a failed read returns −1 before any signing.
int signRandomized(int level, uint8_t* sig, const uint8_t* msg, size_t msgLen, const uint8_t* sk)
{
    uint8_t rnd[kSeedBytes];
    if (randomBytes(rnd, sizeof rnd) != 0) return -1;
    int rc = sign(level, sig, msg, msgLen, sk, rnd);
    wipe(rnd, sizeof rnd);
    return rc;
}

// Returns 0 only if ρ matches, tr equals SHAKE256(pk), s1 and s2 lie in [−η, η], and recomputing t
// reproduces both t1 in pk and t0 in sk. K is not checked. Every mismatch is OR-ed into diff, so
// all checks run.
int checkKeyPair(int level, const uint8_t* pk, const uint8_t* sk)
{
    const Params* pp = params(level);
    if (!pp || !pk || !sk) return -1;
    const Params& p = *pp;
    WorkPtr w;

    // sk = ρ ‖ K ‖ tr ‖ s1 ‖ s2 ‖ t0; pk = ρ ‖ t1
    unsigned diff = 0;
    for (size_t i = 0; i < 32; ++i) diff |= static_cast<unsigned>(sk[i] ^ pk[i]);
    shake256(w->tr, CRH, pk, p.publicKeyBytes);
    // tr sits at offset 64, after ρ and K.
    for (size_t i = 0; i < CRH; ++i) diff |= static_cast<unsigned>(sk[64 + i] ^ w->tr[i]);

    const uint8_t* in = sk + 64 + CRH;
    const int32_t eta = static_cast<int32_t>(p.eta);
    for (unsigned s = 0; s < p.l; ++s, in += etaPolyBytes(p)) unpackOffset(w->s1[s], in, eta, etaBits(p), true);
    for (unsigned r = 0; r < p.k; ++r, in += etaPolyBytes(p)) unpackOffset(w->s2[r], in, eta, etaBits(p), true);
    const uint8_t* t0In = in;
    for (unsigned s = 0; s < p.l; ++s)
        for (int32_t c : w->s1[s].c) diff |= static_cast<unsigned>(c < -eta || c > eta);
    for (unsigned r = 0; r < p.k; ++r)
        for (int32_t c : w->s2[r].c) diff |= static_cast<unsigned>(c < -eta || c > eta);

    // t = A·s1 + s2 = t1·2^d + t0, as key generation computes it.
    expandMatrix(*w.w, p, pk);
    computeT(*w.w, p);
    // 416 bytes fits both the 320-byte t1 and the 416-byte t0 encodings, so one buffer serves both
    // comparisons.
    uint8_t packed[kT0PolyBytes];
    for (unsigned r = 0; r < p.k; ++r) {
        packOffset(packed, w->t1[r], 0, 10, false);
        for (size_t i = 0; i < kT1PolyBytes; ++i) diff |= static_cast<unsigned>(packed[i] ^ pk[32 + r * kT1PolyBytes + i]);
        packOffset(packed, w->t0[r], 1 << (D - 1), D, true);
        for (size_t i = 0; i < kT0PolyBytes; ++i) diff |= static_cast<unsigned>(packed[i] ^ t0In[r * kT0PolyBytes + i]);
    }
    wipe(packed, sizeof packed);
    return diff == 0 ? 0 : -1;
}

// Lengths are checked before any parsing; returns 0 only when the recomputed c̃ equals the first
// ctildeBytes bytes of sig.
int verify(int level, const uint8_t* sig, size_t sigLen, const uint8_t* msg, size_t msgLen, const uint8_t* pk, size_t pkLen)
{
    const Params* pp = params(level);
    if (!pp) return -1;
    const Params& p = *pp;
    if (!sig || !pk || sigLen != p.signatureBytes || pkLen != p.publicKeyBytes) return -1;
    WorkPtr w;

    // z, bound checked first
    const uint8_t* in = sig + p.ctildeBytes;
    for (unsigned s = 0; s < p.l; ++s, in += zPolyBytes(p)) {
        unpackOffset(w->z[s], in, p.gamma1, zBits(p), true);
        if (exceeds(w->z[s], p.gamma1 - p.beta)) return -1;
    }
    // h: counters non-decreasing and ≤ ω, indices strictly increasing per polynomial, unused slots zero
    unsigned k = 0;
    for (unsigned r = 0; r < p.k; ++r) {
        for (auto& x : w->h[r].c) x = 0;
        // in now points at the hint section. Counter r is the cumulative index count after
        // polynomial r, so it may neither fall below the previous count nor exceed ω.
        const unsigned end = in[p.omega + r];
        if (end < k || end > p.omega) return -1;
        for (unsigned j = k; j < end; ++j) {
            // Strictly increasing indices and zeroed spare slots leave each hint vector with
            // exactly one accepted encoding. Indices are bytes, so they always fall within 0 …
            // 255.
            if (j > k && in[j] <= in[j - 1]) return -1;
            w->h[r].c[in[j]] = 1;
        }
        k = end;
    }
    for (unsigned j = k; j < p.omega; ++j)
        if (in[j]) return -1;

    shake256(w->tr, CRH, pk, p.publicKeyBytes);
    shake256(w->mu, CRH, w->tr, CRH, msg, msgLen);

    expandMatrix(*w.w, p, pk);
    for (unsigned s = 0; s < p.l; ++s) ntt(w->z[s]);
    matrixTimes(w->w1, *w.w, p, w->z);

    // sampleInBall reads c̃ from the start of sig.
    sampleInBall(w->cp, sig, p.tau);
    ntt(w->cp);
    for (unsigned r = 0; r < p.k; ++r) {
        unpackOffset(w->t1[r], pk + 32 + r * kT1PolyBytes, 0, 10, false);
        // t1·2^d stays below q: 1023·8192 = 8380416 = q − 1.
        for (auto& x : w->t1[r].c) x <<= D;
        ntt(w->t1[r]);
        // w1 accumulates A·z − c·t1·2^d in the NTT domain; both terms carry the 2^−32 factor that
        // invnttToMont cancels.
        pointwise(w->t1[r], w->cp, w->t1[r]);
        for (unsigned i = 0; i < N; ++i) w->w1[r].c[i] -= w->t1[r].c[i];
        reduce(w->w1[r]);
        invnttToMont(w->w1[r]);
        caddq(w->w1[r]);
        // useHint recovers the high bits that the signer hashed into c̃.
        for (unsigned i = 0; i < N; ++i) w->w1[r].c[i] = useHint(w->w1[r].c[i], w->h[r].c[i] != 0, p.gamma2);
    }
    packW1(w->w1Packed, w->w1, p);
    shake256(w->ctilde2, p.ctildeBytes, w->mu, CRH, w->w1Packed, p.k * w1PolyBytes(p));
    unsigned diff = 0;
    for (size_t i = 0; i < p.ctildeBytes; ++i) diff |= static_cast<unsigned>(sig[i] ^ w->ctilde2[i]);
    return diff == 0 ? 0 : -1;
}

}  // namespace mldsa_draft
