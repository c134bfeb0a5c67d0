// The command line through the real binary: dispatch, usage text, and every outcome of option
// parsing with its streams and exit status.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Usage.h"
#include "support/Run.h"

namespace {

using testsupport::runTool;

// This is the exact stdout text of a run that dispatches no command, compared byte for byte,
// including the trailing spaces that pad the descriptions; the build id comes from programBuildId,
// so the expectation follows the binary under test.
std::string expectedUsage()
{
    return std::string("\n") +
           "Usage: vorn-imagetool <command> [OPTION...]\n"
           "\n"
           "v1.3.0-test10 (" + programBuildId + ")\n"
           "\n"
           "Supported commands:\n"
           "    create-boot-blobs             Create 1st Boot Blob, BL2E and BL2X\n"
           "    create-ddrfw-fip              Create DDR Firmware FIP         \n"
           "    create-device-fip             Create Device FIP               \n"
           "\n";
}

// The option help of a command, as it prints it when given no options.
const std::string& helpOf(const std::string& command)
{
    // Each command's help is produced by running the binary once, and later lookups for the same
    // command word reuse that text.
    static std::map<std::string, std::string> cache;
    auto it = cache.find(command);
    if (it == cache.end()) {
        // The help is taken from stderr, because a command given no options prints its help there
        // and only a newline on stdout (see the first case under "Help and usage"); the same two
        // environment names as in the main table are passed, so the cached text matches what those
        // cases see.
        it = cache.emplace(command, runTool({command}, {"POSIXLY_CORRECT", "POSIX_ME_HARDER"}).err).first;
    }
    return it->second;
}

// Counts the help lines that start with "  -?, --" or "      --", for example "  -?, --help" and a
// line that begins with six spaces and "--usage" count one each, while lines of other text do not
// count.
size_t countOptionLines(const std::string& help)
{
    size_t n = 0;
    size_t pos = 0;
    while (pos < help.size()) {
        size_t end = help.find('\n', pos);
        if (end == std::string::npos) end = help.size();
        std::string line = help.substr(pos, end - pos);
        if (line.rfind("  -?, --", 0) == 0 || line.rfind("      --", 0) == 0) ++n;
        // Steps past the newline; on a last line without one, end is help.size(), so pos becomes
        // help.size() + 1 and the loop stops.
        pos = end + 1;
    }
    return n;
}

TEST(Usage, BuildIdIsShortAndPresent)
{
    std::string id = programBuildId;
    EXPECT_FALSE(id.empty());
    // The build id must be non-empty and at most 40 characters.
    EXPECT_LT(id.size(), 41u);
}

TEST(Usage, NoArgumentsPrintsUsageByteForByte)
{
    auto r = runTool({});
    EXPECT_EQ(r.out, expectedUsage());
    EXPECT_EQ(r.err, "");
    // With no arguments, the usage text goes to stdout, nothing goes to stderr, and the exit
    // status is 255.
    EXPECT_EQ(r.status, 255);
}

TEST(OptionHelp, ListsEveryOptionOfTheCommandInOrder)
{
    struct Case {
        std::string command;
        size_t options;
        std::string first, last;
    };
    // Each row gives the expected number of counted option lines and the first and last
    // command-specific options, whose positions are then checked for order.
    for (const Case& c : std::vector<Case>{
             {"create-boot-blobs", 124, "--krv-family=<ardo|belm|corv|dask|elvo|gral>", "--outfile-hash-device-rootcert"},
             {"create-ddrfw-fip", 31, "--krv-family=<ardo>", "--outfile-ddrfw-fip=<OUTFILE-DDRFW-FIP>"},
             {"create-device-fip", 112, "--header-layout=<full|compact|mini>", "--outfile-protkey-krnl=<OUTFILE-PROTKEY-krnl>"},
         }) {
        SCOPED_TRACE(c.command);
        const std::string& help = helpOf(c.command);
        EXPECT_EQ(help.rfind("Usage: ", 0), 0u);
        EXPECT_NE(help.find("vorn-imagetool " + c.command + " [OPTION...]\n"), std::string::npos);
        // The program's name, then the command word, once.
        EXPECT_EQ(help.substr(0, help.find('\n') + 1), "Usage: vorn-imagetool " + c.command + " [OPTION...]\n");
        EXPECT_EQ(countOptionLines(help), c.options);
        size_t helpPos = help.find("-?, --help");
        size_t usagePos = help.find("--usage");
        size_t firstPos = help.find(c.first);
        size_t lastPos = help.find(c.last);
        // Only lastPos is asserted, because any other missing text yields npos, the largest
        // size_t, which makes one of the ordering checks below fail.
        ASSERT_NE(lastPos, std::string::npos);
        // The order required is --help, then --usage, then the command's own options from first to
        // last.
        EXPECT_LT(helpPos, usagePos);
        EXPECT_LT(usagePos, firstPos);
        EXPECT_LT(firstPos, lastPos);
    }
}

// CliCase holds one argument vector, its extra environment entries, and the expected stdout,
// stderr and exit status.
struct CliCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;  // "{USAGE}" stands for the usage text
    std::string err;  // "{HELP}" stands for the option help of args[0]
    int status;
};

// Each token is replaced at its first occurrence only, which is enough because every expected text
// holds it at most once; {HELP} needs args[0], so with no arguments it stays as written.
std::string expand(std::string text, const std::vector<std::string>& args)
{
    auto replace = [&](const std::string& token, const std::string& by) {
        size_t p = text.find(token);
        if (p != std::string::npos) text.replace(p, token.size(), by);
    };
    replace("{USAGE}", expectedUsage());
    if (!args.empty()) replace("{HELP}", helpOf(args[0]));
    return text;
}

TEST(CommandLine, OutcomesOfEachArgumentVector)
{
    const std::string ddr = "create-ddrfw-fip";
    const std::string cbb = "create-boot-blobs";
    const std::string dev = "create-device-fip";
    // As the table shows, stray words are reported on stdout with the help on stderr, popt errors
    // put the message and a blank line before the help on stderr, and --usage yields "Unexpected
    // option 2" with no help; all of these exit with 255, and only successful runs exit with 0.
    const std::vector<CliCase> cases = {
        // Dispatch.
        {"option in place of the command", {"-x"}, {}, "{USAGE}", "", 255},
        {"help in place of the command", {"--help"}, {}, "{USAGE}", "", 255},
        {"option before a command word", {"-v", cbb}, {}, "{USAGE}", "", 255},
        {"unknown command", {"frobnicate"}, {}, "{USAGE}", "", 255},
        {"partial command word", {"create-boot"}, {}, "{USAGE}", "", 255},
        {"extended command word", {"create-boot-blobsx"}, {}, "{USAGE}", "", 255},
        {"wrong case", {"Create-Boot-Blobs"}, {}, "{USAGE}", "", 255},
        {"empty command word", {""}, {}, "{USAGE}", "", 255},
        // Help and usage.
        {"command without options", {ddr}, {}, "\n", "{HELP}", 255},
        {"--help", {dev, "--help"}, {}, "\n", "{HELP}", 255},
        {"-?", {cbb, "-?"}, {}, "\n", "{HELP}", 255},
        {"help after a valid option", {cbb, "--krv-family", "belm", "--help"}, {}, "\n", "{HELP}", 255},
        {"--usage", {cbb, "--usage"}, {}, "", "Unexpected option 2\n", 255},
        {"--usage on another command", {ddr, "--krv-family=ardo", "--usage"}, {}, "", "Unexpected option 2\n", 255},
        // Stray words.
        {"two stray words report the first", {ddr, "--krv-family", "ardo", "foo", "bar"}, {}, "Unknown arg: \"foo\"\n\n", "{HELP}", 255},
        {"words after --", {ddr, "--", "--krv-family"}, {}, "Unknown arg: \"--krv-family\"\n\n", "{HELP}", 255},
        // popt's errors.
        {"unknown option", {ddr, "--bogus"}, {}, "", "--bogus: unknown option\n\n{HELP}", 255},
        {"scheme option unknown to create-ddrfw-fip", {ddr, "--chipset-authen-algorithm", "rsa,none"}, {}, "",
         "--chipset-authen-algorithm: unknown option\n\n{HELP}", 255},
        {"missing argument", {ddr, "--krv-family"}, {}, "", "--krv-family: missing argument\n\n{HELP}", 255},
        {"bad number", {ddr, "--switch-device-lvl1cert-vers-submask", "12abc"}, {}, "", "12abc: invalid numeric value\n\n{HELP}", 255},
        {"int overflow", {dev, "--size-payload-bl30", "2147483648"}, {}, "", "2147483648: number too large or too small\n\n{HELP}", 255},
        // Which error wins depends on POSIXLY_CORRECT.
        {"option after a stray word is parsed", {ddr, "stray", "--bogus"}, {}, "", "--bogus: unknown option\n\n{HELP}", 255},
        {"POSIXLY_CORRECT stops at the stray word", {ddr, "stray", "--bogus"}, {"POSIXLY_CORRECT=1"}, "Unknown arg: \"stray\"\n\n", "{HELP}", 255},
        // A parsed command runs its driver (with no output option the drivers write nothing).
        {"create-boot-blobs run", {cbb, "--krv-family", "belm"}, {}, "krv_family: belm\n", "", 0},
        {"create-ddrfw-fip run", {ddr, "--krv-family", "ardo"}, {}, "krv_family: ardo\n", "", 0},
        {"create-device-fip run", {dev, "--header-layout", "mini"}, {}, "header_layout: mini\n", "", 0},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment of the test run must not decide the outcome.
        std::vector<std::string> env = {"POSIXLY_CORRECT", "POSIX_ME_HARDER"};
        // The case's own entries, such as "POSIXLY_CORRECT=1", are appended after the two bare
        // names, so a case can still set a variable that every run otherwise names.
        env.insert(env.end(), c.env.begin(), c.env.end());
        auto r = runTool(c.args, env);
        // The expected texts are expanded with the case's own arguments, so {HELP} becomes the
        // help of the command word that case used.
        EXPECT_EQ(r.out, expand(c.out, c.args));
        EXPECT_EQ(r.err, expand(c.err, c.args));
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace
