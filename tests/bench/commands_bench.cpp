// One benchmark per command: a full run with 4096-bit RSA keys everywhere, the richest scheme the
// command takes and every signer and ProtKey given, measured side by side with what the run cannot
// avoid: start-up (the same binary answering --help), the run's signatures alone (its signer keys
// loaded as the run loads them, then one signature per signature the run makes) and one pass of
// SHA-256 and SHA3-512 over the bytes that need them. Every iteration times the four parts in turn,
// so a noisy machine affects them alike; the counters give each part in milliseconds and
//   ratio = run / (startup + signatures + hash pass).
// Run: build/tests/vorn_bench --benchmark_filter=Command --benchmark_repetitions=11
//      --benchmark_report_aggregates_only=true, and read the medians.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/Buffer.h"
#include "helper/Hash.h"
#include "helper/MLDSAKey.h"
#include "helper/RSAKey.h"
#include "helper/hash/SHA3_512.h"
#include "support/Bytes.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;
using testsupport::cat;
using testsupport::pattern;
using testsupport::TempDir;

std::string rsa4096() { return testsupport::keyPath("test-rsa4096.pem"); }
std::string pub4096() { return testsupport::keyPath("test-rsa4096-pub.pem"); }

std::string writeFile(const TempDir& dir, const std::string& name, const Bytes& b)
{
    testsupport::writeBytes(dir.file(name), b);
    return dir.file(name);
}

// ML-DSA key files of one signer: the private key the run signs with and its public key.
struct MLDSAFiles {
    std::string priv, pub;
};

MLDSAFiles mldsaFiles(const TempDir& dir, const std::string& name, unsigned char seed)
{
    const auto key = testsupport::makeMLDSAKey(2, Bytes(32, seed));
    const std::string priv = testsupport::privateKeyPem(key), pub = testsupport::publicKeyPem(key);
    return {writeFile(dir, name + ".pem", Bytes(priv.begin(), priv.end())),
            writeFile(dir, name + "-pub.pem", Bytes(pub.begin(), pub.end()))};
}

// What a run does that the benchmark reproduces alone. The signature counts and the hashed byte
// counts are those of the run's blocks and certificates: every signed range once with SHA-256 and,
// under ML-DSA, once with SHA3-512.
struct Work {
    std::string command;
    std::vector<std::string> args;
    std::vector<std::string> rsaSigners, pqcSigners;  // key files the run loads to sign with
    int rsaSignatures = 0, pqcSignatures = 0;
    size_t sha256Bytes = 0, sha3Bytes = 0;
};

// Collects the signer files of an argument list: the value of every option naming a signing key.
void collectSigners(Work& w)
{
    for (size_t i = 0; i + 1 < w.args.size(); ++i) {
        const std::string& o = w.args[i];
        if (o.rfind("--infile-signkey-", 0) != 0) continue;
        const bool pqc = o.size() > 4 && o.compare(o.size() - 4, 4, "-pqc") == 0;
        (pqc ? w.pqcSigners : w.rsaSigners).push_back(w.args[i + 1]);
    }
}

void setupBootBlobs(const TempDir& dir, Work& w)
{
    const char* scheme = "rsa,mldsa-draft1";
    std::map<std::string, MLDSAFiles> pq;
    unsigned char seed = 0x40;
    for (const char* level : {"cs-root", "cs-lvl1", "cs-lvl2", "dv-root", "dv-lvl1", "dv-lvl2"})
        pq[level] = mldsaFiles(dir, level, seed++);
    w.command = "create-boot-blobs";
    w.args = {"create-boot-blobs", "--krv-family", "gral", "--chipset-authen-algorithm", scheme,
              "--device-authen-algorithm", scheme,
              "--outfile-bb1st", dir.file("bb1st"), "--outfile-blob-bl2e", dir.file("bl2e"),
              "--outfile-blob-bl2x", dir.file("bl2x"),
              "--infile-bl2-payload", writeFile(dir, "bl2", pattern(0x31760, 8)),
              "--infile-bl2e-payload", writeFile(dir, "bl2e-p", pattern(0x18000, 9)),
              "--infile-bl2x-payload", writeFile(dir, "bl2x-p", pattern(0x18000, 10)),
              "--infile-dvinit-params", writeFile(dir, "dv", pattern(0x1C00, 11)),
              "--infile-csinit-params", writeFile(dir, "cs", pattern(0x800, 12)),
              "--infile-signkey-chipset-root", rsa4096(), "--infile-signkey-chipset-lvl1", rsa4096(),
              "--infile-signkey-chipset-lvl2", rsa4096(), "--infile-signkey-device-root", rsa4096(),
              "--infile-signkey-device-lvl1", rsa4096(), "--infile-signkey-device-lvl2", rsa4096(),
              "--chipset-rootrsa-index", "1", "--device-rootrsa-index", "2",
              "--infile-pubkey-chipset-lvl1cert", pub4096(), "--infile-pubkey-chipset-lvl2cert", pub4096(),
              "--infile-pubkey-device-lvl1cert", pub4096(), "--infile-pubkey-device-lvl2cert", pub4096(),
              "--infile-epks-chipset-rootcert", writeFile(dir, "cs-root-epk", pattern(64, 7)),
              "--infile-epks-chipset-lvl1cert", writeFile(dir, "cs-l1-epk", pattern(64, 3)),
              "--infile-epks-chipset-lvl2cert", writeFile(dir, "cs-l2-epk", pattern(64, 4)),
              "--infile-epks-device-lvl1cert", writeFile(dir, "dv-l1-epk", pattern(64, 5)),
              "--infile-epks-device-lvl2cert", writeFile(dir, "dv-l2-epk", pattern(64, 6)),
              "--infile-aes256-chipset-rootkey-2", writeFile(dir, "crk2", pattern(32, 1)),
              "--infile-aes256-chipset-rootkey-3", writeFile(dir, "crk3", pattern(32, 2)),
              "--infile-nonce-blob-bl2", writeFile(dir, "n-bl2", pattern(16, 13)),
              "--infile-nonce-csinit-params", writeFile(dir, "n-cs", pattern(16, 14)),
              "--infile-nonce-device-lvl1rsa", writeFile(dir, "n-dvl1", pattern(16, 15)),
              "--outfile-sha256partial-bl2", dir.file("p-bl2"), "--outfile-sha256partial-bl2e", dir.file("p-bl2e"),
              "--outfile-hash-chipset-rootcert", dir.file("h-cs"), "--outfile-hash-device-rootcert", dir.file("h-dv"),
              "--infile-signkey-chipset-root-pqc", pq["cs-root"].priv, "--infile-signkey-chipset-lvl1-pqc", pq["cs-lvl1"].priv,
              "--infile-signkey-chipset-lvl2-pqc", pq["cs-lvl2"].priv, "--infile-signkey-device-root-pqc", pq["dv-root"].priv,
              "--infile-signkey-device-lvl1-pqc", pq["dv-lvl1"].priv, "--infile-signkey-device-lvl2-pqc", pq["dv-lvl2"].priv,
              "--infile-pubkey-chipset-lvl1cert-pqc", pq["cs-lvl1"].pub,
              "--infile-pubkey-device-lvl2cert-pqc", pq["dv-lvl2"].pub};
    for (int i = 0; i < 4; ++i) {
        const std::string n = std::to_string(i);
        w.args = cat(w.args, {"--infile-pubkey-chipset-rootrsa-" + n, pub4096(), "--infile-pubkey-device-rootrsa-" + n, pub4096(),
                              "--infile-pubkey-chipset-root-" + n + "-pqc", pq["cs-root"].pub,
                              "--infile-pubkey-device-root-" + n + "-pqc", pq["dv-root"].pub});
    }
    for (const char* k : {"bl2", "bl2e", "bl2x", "csinit-params", "ddr-fwdata", "ddrfw-ddr3-1d", "ddrfw-ddr4-1d",
                          "ddrfw-ddr4-2d", "ddrfw-lpddr3-1d", "ddrfw-lpddr4-1d", "ddrfw-lpddr4-2d"})
        w.args = cat(w.args, {std::string("--outfile-protkey-") + k, dir.file(std::string("pk-") + k)});
    // Nine first sets (certificates and blocks) sign their ranges; the second sets of the BL2
    // core, BL2E and BL2X resume their partial states.
    w.rsaSignatures = 12;
    w.pqcSignatures = 12;
    w.sha256Bytes = 432192;
    w.sha3Bytes = 436800;
}

void setupDDRFWFIP(const TempDir& dir, Work& w)
{
    w.command = "create-ddrfw-fip";
    w.args = {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", rsa4096(),
              "--infile-signkey-device-lvl1", rsa4096(), "--outfile-ddrfw-fip", dir.file("fip")};
    unsigned seed = 0;
    for (const char* t : {"ddr3-1d", "ddr4-1d", "ddr4-2d", "lpddr3-1d", "lpddr4-1d", "lpddr4-2d"}) {
        const std::string s = t;
        w.args = cat(w.args, {"--infile-ddrfw-" + s, writeFile(dir, "fw-" + s, pattern(0x9000, seed)),
                              "--infile-aes256-ddrfw-" + s, writeFile(dir, "key-" + s, pattern(32, seed + 1)),
                              "--infile-nonce-ddrfw-" + s, writeFile(dir, "nonce-" + s, pattern(16, seed + 2))});
        seed += 3;
    }
    // Six doubly signed images of 0x91C0 signed bytes each.
    w.rsaSignatures = 12;
    w.pqcSignatures = 0;
    w.sha256Bytes = 223872;
    w.sha3Bytes = 0;
}

void setupDeviceFIP(const TempDir& dir, Work& w)
{
    const char* scheme = "rsa,mldsa-draft1";
    const MLDSAFiles pq = mldsaFiles(dir, "mldsa", 0x60);
    const char* const blobs[5] = {"bl30", "bl40", "bl31", "bl32", "bl33"};
    const size_t payload[5] = {0x10000, 0x18000, 0x40000, 0x80000, 0x180000};
    w.command = "create-device-fip";
    w.args = {"create-device-fip", "--header-layout", "mini", "--chipset-authen-algorithm", scheme,
              "--device-authen-algorithm", scheme,
              "--outfile-device-fip", dir.file("fip"), "--outfile-device-fip-header", dir.file("header"),
              "--infile-signkey-device-lvl2", rsa4096(), "--infile-signkey-chipset-lvl2", rsa4096(),
              "--infile-signkey-device-lvl2-pqc", pq.priv, "--infile-signkey-chipset-lvl2-pqc", pq.priv,
              "--infile-aes256-chipset-rootkey-1", writeFile(dir, "crk1", pattern(32, 70)),
              "--infile-aes256-device-rootkey-1", writeFile(dir, "drk1", pattern(32, 71)),
              "--infile-epks-chipset-lvl2cert", writeFile(dir, "cs-l2-epk", pattern(64, 90)),
              "--infile-epks-device-lvl2cert", writeFile(dir, "dv-l2-epk", pattern(64, 91)),
              "--feature-enable-chipset-pubrsa-prot", "--feature-enable-device-lvlx-pubrsa-prot",
              "--infile-nonce-fip-header", writeFile(dir, "nonce-header", pattern(16, 60))};
    for (size_t i = 0; i < 5; ++i) {
        const std::string b = blobs[i];
        w.args = cat(w.args, {"--infile-" + b + "-payload", writeFile(dir, "payload-" + b, pattern(payload[i], unsigned(i + 1))),
                              "--infile-nonce-blob-" + b, writeFile(dir, "nonce-" + b, pattern(16, unsigned(61 + i))),
                              "--infile-signkey-" + b + "-device-lvl3", rsa4096(),
                              "--infile-signkey-" + b + "-device-lvl3-pqc", pq.priv});
        if (i >= 1 && i <= 3) {
            w.args = cat(w.args, {"--infile-signkey-" + b + "-chipset-lvl3", rsa4096(),
                                  "--infile-signkey-" + b + "-chipset-lvl3-pqc", pq.priv,
                                  "--outfile-blob-" + b, dir.file("blob-" + b)});
        }
    }
    const char* const certs[6] = {"bl30-device", "bl40-chipset", "bl31-chipset", "bl32-chipset", "bl33-device", "krnl-device"};
    for (size_t i = 0; i < 6; ++i) {
        const std::string c = certs[i];
        w.args = cat(w.args, {"--infile-epks-" + c + "-lvl3cert", writeFile(dir, "epk-" + c, pattern(64, unsigned(100 + i))),
                              "--infile-pubkey-" + c + "-lvl3cert", pub4096(),
                              "--infile-pubkey-" + c + "-lvl3cert-pqc", pq.pub});
    }
    for (const char* k : {"bl40", "bl31", "bl32", "bl30", "bl33", "krnl"})
        w.args = cat(w.args, {std::string("--outfile-protkey-") + k, dir.file(std::string("protkey-") + k)});
    // The header, six level-3 certificates, five blobs (three of them doubly signed).
    w.rsaSignatures = 15;
    w.pqcSignatures = 15;
    w.sha256Bytes = 2549792;
    w.sha3Bytes = 2555936;
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The run's signatures alone: its signer keys loaded one by one as the run loads them, then as many
// RSASSA-PSS signatures over a digest and ML-DSA signatures over a 64-byte digest as the run makes.
void signaturesAlone(const Work& w)
{
    std::vector<std::shared_ptr<helper::RSAKey>> rsa;
    for (const auto& path : w.rsaSigners) {
        rsa.push_back(std::make_shared<helper::RSAKey>());
        rsa.back()->load(path.c_str(), false);
    }
    std::vector<std::shared_ptr<helper::MLDSAKey>> pqc;
    for (const auto& path : w.pqcSigners) {
        pqc.push_back(std::make_shared<helper::MLDSAKey>());
        pqc.back()->load(path.c_str(), false);
    }
    unsigned char digest[64];
    for (size_t i = 0; i < sizeof digest; ++i) digest[i] = static_cast<unsigned char>(i);
    unsigned char sig[helper::RSABase::kSignatureCapacity];
    for (int i = 0; i < w.rsaSignatures; ++i) {
        uint64_t len = 0;
        digest[0] = static_cast<unsigned char>(i);
        rsa[static_cast<size_t>(i) % rsa.size()]->signHash(sig, &len, digest);
        benchmark::DoNotOptimize(sig);
    }
    data::Buffer out;
    for (int i = 0; i < w.pqcSignatures; ++i) {
        digest[0] = static_cast<unsigned char>(i);
        pqc[static_cast<size_t>(i) % pqc.size()]->sign(out, digest, sizeof digest);
        benchmark::DoNotOptimize(out.data());
    }
}

// One pass of each hash over as many bytes as the run's signed ranges hold.
void hashPass(const Work& w, const Bytes& bytes)
{
    unsigned char d[32];
    helper::Hash::sha256(d, bytes.data(), w.sha256Bytes);
    benchmark::DoNotOptimize(d);
    if (w.sha3Bytes != 0) {
        helper::hash::SHA3_512 sha3;
        sha3.update(bytes.data(), w.sha3Bytes);
        data::Buffer out;
        sha3.finish(out);
        benchmark::DoNotOptimize(out.data());
    }
}

void commandBench(benchmark::State& state, void (*setup)(const TempDir&, Work&))
{
    TempDir dir;
    Work w;
    setup(dir, w);
    collectSigners(w);
    const Bytes bytes = pattern(std::max(w.sha256Bytes, w.sha3Bytes), 77);
    double run = 0, startup = 0, sign = 0, hash = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        const auto r = testsupport::runTool(w.args);
        const double tRun = secondsSince(t0);
        if (r.status != 0) {
            state.SkipWithError((w.command + " failed: " + r.out + r.err).c_str());
            break;
        }
        t0 = std::chrono::steady_clock::now();
        testsupport::runTool({w.command, "--help"});
        startup += secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        signaturesAlone(w);
        sign += secondsSince(t0);
        t0 = std::chrono::steady_clock::now();
        hashPass(w, bytes);
        hash += secondsSince(t0);
        run += tRun;
        state.SetIterationTime(tRun);
    }
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["run_ms"] = 1e3 * run / n;
    state.counters["startup_ms"] = 1e3 * startup / n;
    state.counters["signatures_ms"] = 1e3 * sign / n;
    state.counters["hash_ms"] = 1e3 * hash / n;
    state.counters["ratio"] = run / (startup + sign + hash);
}

void Command_CreateBootBlobsGral(benchmark::State& state) { commandBench(state, setupBootBlobs); }
void Command_CreateDDRFWFIP(benchmark::State& state) { commandBench(state, setupDDRFWFIP); }
void Command_CreateDeviceFIP(benchmark::State& state) { commandBench(state, setupDeviceFIP); }

BENCHMARK(Command_CreateBootBlobsGral)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Command_CreateDDRFWFIP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(Command_CreateDeviceFIP)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
