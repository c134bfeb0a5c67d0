/*
 * Runs the built tool and checks its outcome with gtest EXPECT macros, so mismatches are recorded
 * without stopping the test and the result is still returned.
 */
#include "support/ToolRun.h"

#include <gtest/gtest.h>

namespace testsupport {

RunResult expectSuccess(const std::vector<std::string>& args, const std::string& out)
{
    RunResult r = runTool(args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, out);
    EXPECT_EQ(r.err, "");
    return r;
}

RunResult expectFailure(const std::vector<std::string>& args, const Failure& f)
{
    RunResult r = runTool(args);
    EXPECT_EQ(r.out, f.out);
    EXPECT_EQ(r.err, f.err);
    EXPECT_EQ(r.status, f.status);
    return r;
}

}  // namespace testsupport
