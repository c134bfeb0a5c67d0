// The tool against things it did not write and that did not write it: the public trusted-firmware
// fiptool reading a device FIP, one command taking another command's ProtKeys, and the README's
// command examples run as they are written.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/AesReference.h"
#include "support/BlockVerifier.h"
#include "support/Bytes.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;
using testsupport::TempDir;
using testsupport::pattern;
using testsupport::runTool;
using testsupport::slice;

uint64_t le64(const Bytes& b, size_t at)
{
    uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(b.at(at + i)) << (8 * i);
    return v;
}

std::string writeFile(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    testsupport::writeBytes(dir.file(name), bytes);
    return dir.file(name);
}

TEST(Interop, FiptoolListsTheFiveImagesOfTheTableOfContents)
{
    TempDir dir;
    const auto run = runTool({"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", dir.file("fip")});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const Bytes fip = testsupport::readBytes(dir.file("fip"));
    // fiptool expects the ToC header first: give it the device FIP without its leading 16-byte nonce.
    writeFile(dir, "fip-without-nonce", Bytes(fip.begin() + 16, fip.end()));

    const auto info = testsupport::run("/bin/sh", {"-c", "fiptool info \"$0\"", dir.file("fip-without-nonce")});
    ASSERT_NE(info.status, 127) << "fiptool is missing: scripts/setup.sh installs arm-trusted-firmware-tools";
    ASSERT_EQ(info.status, 0) << info.out << info.err;

    // The five ToC entries (40 bytes each after the 16-byte ToC header) as the FIP holds them.
    std::map<uint64_t, uint64_t> toc;
    for (size_t i = 0; i < 5; ++i) toc[le64(fip, 16 + 16 + 40 * i + 16)] = le64(fip, 16 + 16 + 40 * i + 24);
    std::map<uint64_t, uint64_t> listed;
    const std::regex line(R"(offset=0x([0-9A-Fa-f]+), size=0x([0-9A-Fa-f]+))");
    std::istringstream lines(info.out);
    for (std::string l; std::getline(lines, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line)) listed[std::stoull(m[1], nullptr, 16)] = std::stoull(m[2], nullptr, 16);
    }
    EXPECT_EQ(listed.size(), 5u) << info.out;
    EXPECT_EQ(listed, toc) << info.out;

    // These offsets count from the start of the device FIP, nonce included: the first image starts
    // right after the 8192-byte header, each next one at the 4096-byte boundary after the one before,
    // and the last one ends (padded) at the end of the file.
    uint64_t expected = 0x2000;
    for (const auto& [offset, size] : toc) {
        EXPECT_EQ(offset, expected);
        expected = (offset + size + 0xFFF) & ~uint64_t{0xFFF};
    }
    EXPECT_EQ(expected, fip.size());
}

TEST(Interop, DDRProtKeysOfCreateBootBlobsDecryptTheDDRFirmwareFIP)
{
    TempDir dir;
    const std::array<const char*, 6> types = {"ddr3-1d", "ddr4-1d", "ddr4-2d", "lpddr3-1d", "lpddr4-1d", "lpddr4-2d"};
    const std::array<const char*, 6> names = {"DDR3 1D", "DDR4 1D", "DDR4 2D", "LPDDR3 1D", "LPDDR4 1D", "LPDDR4 2D"};
    std::vector<std::string> boot = {"create-boot-blobs", "--krv-family", "ardo", "--flag-enable-ddrfw-fip",
                                     "--infile-aes256-chipset-rootkey-2", writeFile(dir, "crk2", pattern(32, 1)),
                                     "--outfile-bb1st", dir.file("bb1st")};
    std::vector<std::string> fip = {"create-ddrfw-fip", "--krv-family", "ardo", "--outfile-ddrfw-fip", dir.file("fip"),
                                    "--infile-signkey-chipset-lvl1", testsupport::keyPath("test-rsa2048.pem")};
    std::vector<Bytes> firmware;
    for (size_t i = 0; i < types.size(); ++i) {
        const std::string t = types[i];
        firmware.push_back(pattern(0x9000, static_cast<unsigned>(10 + i)));
        boot.insert(boot.end(), {"--outfile-protkey-ddrfw-" + t, dir.file("pk-" + t)});
        fip.insert(fip.end(), {"--infile-aes256-ddrfw-" + t, dir.file("pk-" + t), "--infile-ddrfw-" + t,
                               writeFile(dir, "fw-" + t, firmware[i])});
    }
    const auto b = runTool(boot);
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    const auto f = runTool(fip);
    ASSERT_EQ(f.status, 0) << f.out << f.err;

    const Bytes out = testsupport::readBytes(dir.file("fip"));
    ASSERT_EQ(out.size(), 0x40000u);
    for (size_t i = 0; i < types.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const Bytes key = testsupport::readBytes(dir.file(std::string("pk-") + types[i]));
        ASSERT_EQ(key.size(), 32u);
        testsupport::VerifyInput in;
        in.sets.resize(2);
        in.sets[0].rsaKeyPath = testsupport::keyPath("test-rsa2048.pem");
        in.sets[0].rsaKeyIsPublic = false;
        in.protKey = key;
        in.duidLabel = std::string("DUID/BLOB: CHIPSET DDR FIRMWARE - ") + names[i];
        in.expectPartialsInSecondSet = true;
        const auto r = testsupport::verifyBlock(out.data() + i * 0xA000, 0x9600,
                                                testsupport::BlockSpec::dual(data::KRVScheme{}, true, true), in);
        EXPECT_TRUE(r.ok()) << r.describe();
        EXPECT_EQ(slice(r.plain, 16, 16 + 0x9000), firmware[i]);
        EXPECT_NE(Bytes(out.begin() + i * 0xA000 + 16, out.begin() + i * 0xA000 + 80), slice(firmware[i], 0, 64));
    }
}

// Inputs for the README's examples, by option: a payload of the size the example's command takes,
// a test key, or 32 key bytes.
Bytes inputFor(const std::string& option)
{
    static const std::map<std::string, size_t> payloadBytes = {
        {"--infile-bl2-payload", 150432},     // belm
        {"--infile-bl2e-payload", 0x10000},   {"--infile-bl2x-payload", 0x10000},
        {"--infile-ddrfw-ddr4-1d", 0x9000},   {"--infile-bl31-payload", 0x40000},
        {"--infile-bl33-payload", 0x180000},
    };
    if (auto it = payloadBytes.find(option); it != payloadBytes.end()) return pattern(it->second, 5);
    if (option.find("--infile-signkey-") == 0) return testsupport::readBytes(testsupport::keyPath("test-rsa2048.pem"));
    if (option.find("--infile-aes256-") == 0) return pattern(32, 6);
    ADD_FAILURE() << "no generated input for " << option << ": add it to the table";
    return {};
}

// The README's ```sh blocks that start with vorn-imagetool, continuation lines joined, split into words.
std::vector<std::vector<std::string>> readmeCommands()
{
    std::ifstream in(testsupport::fixturesDir() + "/../../README.md");
    EXPECT_TRUE(in.good());
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::vector<std::vector<std::string>> commands;
    const std::regex block("```sh\n(vorn-imagetool [^`]*)```");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), block); it != std::sregex_iterator(); ++it) {
        std::string cmd = std::regex_replace((*it)[1].str(), std::regex("\\\\\n"), " ");
        std::istringstream words(cmd);
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        commands.push_back(args);
    }
    return commands;
}

TEST(Readme, EveryCommandExampleRunsOnGeneratedInputs)
{
    const auto commands = readmeCommands();
    ASSERT_EQ(commands.size(), 3u) << "one example per command";
    for (const auto& words : commands) {
        SCOPED_TRACE(words.at(1));
        TempDir dir;
        std::vector<std::string> args(words.begin() + 1, words.end());
        std::vector<std::string> outputs;
        for (size_t i = 0; i + 1 < args.size(); ++i) {
            if (args[i].find("--infile-") == 0) writeFile(dir, args[i + 1], inputFor(args[i]));
            if (args[i].find("--outfile-") == 0) outputs.push_back(dir.file(args[i + 1]));
        }
        const auto r = runTool(args, {}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(outputs.empty());
        for (const auto& o : outputs) EXPECT_FALSE(testsupport::readBytes(o).empty()) << o;
    }
}

}  // namespace
