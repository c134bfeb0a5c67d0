// Command base: scheme pairs from the option texts, and the version sub-masks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/Base.h"
#include "parser/CreateDeviceFIP.h"

namespace {

using data::AUTH_ALGO_MLDSA_DRAFT1;
using data::AUTH_ALGO_NONE;
using data::AUTH_ALGO_RSA;
using data::AuthScheme;

// Minimal concrete command over the create-device-fip parser, so the Base helpers can be called
// directly. args is taken by value, so putting the command name in front as argv[0] and appending
// the layout option leaves the caller's vector unchanged. run does nothing because no test runs
// the command.
class TestCommand : public launcher::Base {
public:
    explicit TestCommand(std::vector<const char*> args)
    {
        name = "create-device-fip";
        parser = std::make_unique<parser::CreateDeviceFIP>();
        args.insert(args.begin(), "create-device-fip");
        args.push_back("--header-layout=mini");  // at least one option
        EXPECT_EQ(parseOptions(static_cast<int>(args.size()), args.data()), 0);
    }
    int run() override { return 0; }
};

// Builds an expected scheme field by field from its two algorithms instead of from option text.
AuthScheme pair(data::AuthAlgo first, data::AuthAlgo second)
{
    AuthScheme s;
    s.first = first;
    s.second = second;
    return s;
}

// Each case gives option texts and the expected chipset, device and blob-input device schemes.
// Absent options give "rsa,none". A missing blob-input text falls back to the device text, and
// both scheme records get the same chipset half.
TEST(SetupAuthSchemes, PairsFromTheOptionTexts)
{
    const AuthScheme rsa = pair(AUTH_ALGO_RSA, AUTH_ALGO_NONE);
    const AuthScheme hybrid = pair(AUTH_ALGO_RSA, AUTH_ALGO_MLDSA_DRAFT1);
    const AuthScheme pqc = pair(AUTH_ALGO_NONE, AUTH_ALGO_MLDSA_DRAFT1);
    struct Case {
        const char* name;
        std::vector<const char*> args;
        AuthScheme chipset, device, blobin;
    };
    const std::vector<Case> cases = {
        {"no scheme options", {}, rsa, rsa, rsa},
        {"blob-input falls back to the device text",
         {"--chipset-authen-algorithm", "rsa,mldsa-draft1", "--device-authen-algorithm", "none,mldsa-draft1"}, hybrid, pqc, pqc},
        {"blob-input given and different",
         {"--device-authen-algorithm", "rsa,mldsa-draft1", "--blobin-device-authen-algorithm", "rsa,none"}, rsa, hybrid, rsa},
        {"blob-input given, device absent", {"--blobin-device-authen-algorithm", "none,mldsa-draft1"}, rsa, rsa, pqc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCommand cmd(c.args);
        cmd.setupAuthSchemes();
        // ASSERT rather than EXPECT, because the checks below dereference both records.
        ASSERT_TRUE(cmd.scheme && cmd.schemeBlobIn);
        EXPECT_EQ(cmd.scheme->chipset, c.chipset);
        EXPECT_EQ(cmd.scheme->device, c.device);
        EXPECT_EQ(cmd.schemeBlobIn->chipset, c.chipset);
        EXPECT_EQ(cmd.schemeBlobIn->device, c.blobin);
    }
}

// Texts are case-sensitive, must name both halves, and "none,none" is refused. Each refusal exits
// with 255 and quotes the option name and the text as given.
TEST(SetupAuthSchemesDeathTest, RefusedTextsEndTheRun)
{
    struct Case {
        std::vector<const char*> args;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{"--chipset-authen-algorithm", "RSA,none"}, "^ERROR: unknown chipset-authen-algorithm 'RSA,none'\n\n$"},
        {{"--device-authen-algorithm", "rsa"}, "^ERROR: unknown device-authen-algorithm 'rsa'\n\n$"},
        {{"--blobin-device-authen-algorithm", "none,none"}, "^ERROR: unknown blobin-device-authen-algorithm 'none,none'\n\n$"},
        // The chipset text is checked first.
        {{"--device-authen-algorithm", "x", "--chipset-authen-algorithm", "y"}, "^ERROR: unknown chipset-authen-algorithm 'y'\n\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TestCommand cmd(c.args);
        EXPECT_EXIT(cmd.setupAuthSchemes(), testing::ExitedWithCode(255), c.message);
    }
}

// submaskInfo is static state on Base, shared by every command object. TearDown resets it so that
// a record selected in one test cannot satisfy the missing-record test that follows.
class SubmaskTest : public testing::Test {
protected:
    void TearDown() override { launcher::Base::submaskInfo.reset(); }
};

// Each case starts from value 0x12345678 and mask 0, selects the family's record, and calls one of
// the four appliers. For families 1 and 6 the expected value is the input ANDed with the expected
// mask: 0x12345678 & 0xF0000000 = 0x10000000 for index 0, and & 0x0FFFFFFF = 0x02345678 for the
// others. Family 4 expects 0x5000 with 0xFFFFF000 for index 0 and 0x678 with 0xFFFF0FFF otherwise.
TEST_F(SubmaskTest, ValueAndMaskPerFamilyAndIndex)
{
    struct Case {
        int32_t family;
        int k;
        uint32_t value, mask;
    };
    const std::vector<Case> cases = {
        {4, 0, 0x00005000, 0xFFFFF000}, {4, 1, 0x00000678, 0xFFFF0FFF}, {4, 2, 0x00000678, 0xFFFF0FFF}, {4, 3, 0x00000678, 0xFFFF0FFF},
        {1, 0, 0x10000000, 0xF0000000}, {1, 1, 0x02345678, 0x0FFFFFFF}, {1, 2, 0x02345678, 0x0FFFFFFF}, {1, 3, 0x02345678, 0x0FFFFFFF},
        {6, 0, 0x10000000, 0xF0000000}, {6, 3, 0x02345678, 0x0FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " sub-mask " << c.k);
        TestCommand cmd({});
        // The family is set on the command and also used to select the static record; the case
        // needs both.
        cmd.family = c.family;
        launcher::Base::selectSubmaskInfo(c.family);
        uint32_t value = 0x12345678;
        uint32_t mask = 0;
        switch (c.k) {
        case 0: cmd.applySubmask0(value, mask); break;
        case 1: cmd.applySubmask1(value, mask); break;
        case 2: cmd.applySubmask2(value, mask); break;
        case 3: cmd.applySubmask3(value, mask); break;
        }
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(mask, c.mask);
    }
}

// No record is selected here because TearDown cleared the last one, so applying a sub-mask exits
// with 255.
TEST_F(SubmaskTest, MissingRecordEndsTheRun)
{
    TestCommand cmd({});
    uint32_t value = 1;
    uint32_t mask = 0;
    EXPECT_EXIT(cmd.applySubmask2(value, mask), testing::ExitedWithCode(255), "^ERROR: NULL pointer of sub-mask info\n\n$");
}

}  // namespace
