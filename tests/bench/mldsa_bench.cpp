// Cost of the draft ML-DSA: key generation, signing (random rnd) and verification per level.

#include <benchmark/benchmark.h>

#include <vector>

#include "mldsa/mldsa.h"

namespace {

// Keys gives each benchmark, for one level, buffers sized from that level's params and a valid key
// pair and signature over a fixed 64-byte message, so that only the operation under test is timed.
struct Keys {
    std::vector<uint8_t> pk, sk, sig, msg = std::vector<uint8_t>(64, 0x3C);
    explicit Keys(int level)
    {
        const auto* p = mldsa_draft::params(level);
        pk.resize(p->publicKeyBytes);
        sk.resize(p->secretKeyBytes);
        sig.resize(p->signatureBytes);
        const std::vector<uint8_t> xi(32, 0x42);
        // The seed is fixed, so every run uses the same pair; the signature made on the next line
        // with this secret key is the one MLDSA_Verify checks.
        mldsa_draft::keygen(level, xi.data(), pk.data(), sk.data());
        mldsa_draft::signRandomized(level, sig.data(), msg.data(), msg.size(), sk.data());
    }
};

void MLDSA_Keygen(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    Keys k(level);
    std::vector<uint8_t> xi(32, 0);
    for (auto _ : state) {
        // Incrementing the first seed byte gives each iteration a different seed, so successive
        // iterations derive different key pairs into the same k.pk and k.sk buffers.
        ++xi[0];
        benchmark::DoNotOptimize(mldsa_draft::keygen(level, xi.data(), k.pk.data(), k.sk.data()));
    }
}

void MLDSA_Sign(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    Keys k(level);
    for (auto _ : state)
        benchmark::DoNotOptimize(mldsa_draft::signRandomized(level, k.sig.data(), k.msg.data(), k.msg.size(), k.sk.data()));
}

void MLDSA_Verify(benchmark::State& state)
{
    const int level = static_cast<int>(state.range(0));
    Keys k(level);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            mldsa_draft::verify(level, k.sig.data(), k.sig.size(), k.msg.data(), k.msg.size(), k.pk.data(), k.pk.size()));
}

// Each benchmark runs once for each of the levels 2, 3 and 5; state.range(0) carries the level to
// params, keygen, signRandomized and verify.
BENCHMARK(MLDSA_Keygen)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(MLDSA_Sign)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(MLDSA_Verify)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
