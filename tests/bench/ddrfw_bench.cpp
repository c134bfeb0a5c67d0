// Cost of a full create-ddrfw-fip run with 4096-bit keys on both chains (six firmware images,
// ProtKeys and nonces), next to the cost of its twelve signatures alone: the difference is what
// the run spends on reading, hashing, encrypting, checksumming and writing.

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

#include "helper/Hash.h"
#include "helper/RSAKey.h"
#include "support/Run.h"

namespace {

const std::array<const char*, 6> kSuffixes = {"ddr3-1d", "ddr4-1d", "ddr4-2d", "lpddr3-1d", "lpddr4-1d", "lpddr4-2d"};

void DDRFWFIP_FullRun4096(benchmark::State& state)
{
    testsupport::TempDir dir;
    std::vector<std::string> args = {"create-ddrfw-fip", "--krv-family", "ardo",
                                     "--infile-signkey-chipset-lvl1", testsupport::keyPath("test-rsa4096.pem"),
                                     "--infile-signkey-device-lvl1", testsupport::keyPath("test-rsa4096.pem"),
                                     "--outfile-ddrfw-fip", dir.file("fip")};
    for (size_t i = 0; i < kSuffixes.size(); ++i) {
        const std::string t = kSuffixes[i];
        testsupport::writeBytes(dir.file("fw-" + t), std::vector<unsigned char>(0x9000, static_cast<unsigned char>(i)));
        testsupport::writeBytes(dir.file("key-" + t), std::vector<unsigned char>(32, static_cast<unsigned char>(i + 1)));
        testsupport::writeBytes(dir.file("nonce-" + t), std::vector<unsigned char>(16, static_cast<unsigned char>(i + 2)));
        args.insert(args.end(), {"--infile-ddrfw-" + t, dir.file("fw-" + t), "--infile-aes256-ddrfw-" + t,
                                 dir.file("key-" + t), "--infile-nonce-ddrfw-" + t, dir.file("nonce-" + t)});
    }
    for (auto _ : state) {
        auto r = testsupport::runTool(args);
        if (r.status != 0) state.SkipWithError("create-ddrfw-fip failed");
    }
}
// The run is a child process: its cost is wall-clock time.
BENCHMARK(DDRFWFIP_FullRun4096)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The signatures of the same run: per slot, the chipset signature over the 0x91C0 bytes it
// covers and the device signature over a digest.
void DDRFWFIP_Signatures4096(benchmark::State& state)
{
    helper::RSAKey key;
    key.load(testsupport::keyPath("test-rsa4096.pem").c_str(), false);
    const std::vector<unsigned char> range(0x91C0, 0x5A);
    unsigned char digest[32];
    helper::Hash::sha256(digest, range.data(), range.size());
    std::vector<unsigned char> sig(helper::RSABase::kSignatureCapacity);
    for (auto _ : state) {
        for (size_t i = 0; i < kSuffixes.size(); ++i) {
            uint64_t len = 0;
            key.signData(sig.data(), &len, range.data(), range.size());
            key.signHash(sig.data(), &len, digest);
            benchmark::DoNotOptimize(sig.data());
        }
    }
}
BENCHMARK(DDRFWFIP_Signatures4096)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
