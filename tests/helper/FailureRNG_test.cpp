// The fatal routine and the labelled random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "helper/Failure.h"
#include "helper/RNG.h"

namespace {

TEST(FailureDeathTest, MessageLinesAndExitStatus)
{
    EXPECT_EXIT(helper::Failure::fatal("invalid root key index: %d", 7), testing::ExitedWithCode(255),
                "^ERROR: invalid root key index: 7\n$");
    EXPECT_EXIT(helper::Failure::fatal("unknown device-authen-algorithm '%s'\n", "rsa"), testing::ExitedWithCode(255),
                "^ERROR: unknown device-authen-algorithm 'rsa'\n\n$");
    // Outside text is an argument: its percent signs are printed, not interpreted.
    EXPECT_EXIT(helper::Failure::fatal("cannot open %s", "a%sb%n"), testing::ExitedWithCode(255), "^ERROR: cannot open a%sb%n\n$");
}

TEST(FailureDeathTest, NothingOnStdout)
{
    EXPECT_EXIT(
        {
            // Whatever reaches stdout is mirrored on stderr here, so the regex would see it.
            std::fflush(stdout);
            dup2(2, 1);
            helper::Failure::fatal("x");
        },
        testing::ExitedWithCode(255), "^ERROR: x\n$");
}

TEST(RNG, StreamsDifferAndAnyLengthWorks)
{
    std::vector<unsigned char> a(5000, 0), b(5000, 0);
    helper::RNG("LevelX Cert Base").generate(a.data(), a.size());
    helper::RNG("LevelX Cert Base").generate(b.data(), b.size());
    EXPECT_NE(a, b);
    // More than one DRBG request: the tail beyond the first 1024 bytes is filled too.
    EXPECT_FALSE(std::all_of(a.begin() + 4000, a.end(), [](unsigned char c) { return c == 0; }));

    std::vector<unsigned char> c(64, 0);
    helper::RNG(nullptr).generate(c.data(), c.size());
    EXPECT_FALSE(std::all_of(c.begin(), c.end(), [](unsigned char x) { return x == 0; }));
}

TEST(RNG, ZeroBytesWritesNothing)
{
    unsigned char buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(helper::RNG("ROOTCERT").generate(buf, 0), 0);
    const unsigned char expected[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(std::equal(buf, buf + 8, expected));
}

}  // namespace
