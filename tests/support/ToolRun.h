#pragma once

// Whole-tool runs: the built tool run with its outcome checked on both streams and the exit
// status, and a fixture that gives such runs a temporary folder for their input and output files.

#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/Run.h"

namespace testsupport {

// What a failing run must print: the whole of stdout, the whole of stderr, and its exit status.
struct Failure {
    std::string out, err;
    int status = 255;
};

// Runs the tool; expects exit status 0, exactly `out` on stdout and nothing on stderr.
RunResult expectSuccess(const std::vector<std::string>& args, const std::string& out);
// Runs the tool; expects exactly the failure `f`.
RunResult expectFailure(const std::vector<std::string>& args, const Failure& f);

// A run's folder: input files written into it, output files read back from it, and the runs
// themselves.
class ToolRun {
public:
    const TempDir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    std::string write(const std::string& name, const Bytes& bytes) const { return dir_.write(name, bytes); }
    std::string writeText(const std::string& name, const std::string& text) const
    {
        return dir_.write(name, Bytes(text.begin(), text.end()));
    }
    Bytes read(const std::string& name) const { return readBytes(file(name)); }

    RunResult expectSuccess(const std::vector<std::string>& args, const std::string& out) const
    {
        return testsupport::expectSuccess(args, out);
    }
    RunResult expectFailure(const std::vector<std::string>& args, const Failure& f) const
    {
        return testsupport::expectFailure(args, f);
    }

private:
    TempDir dir_;
};

}  // namespace testsupport
