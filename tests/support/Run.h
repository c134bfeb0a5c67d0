#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number
};

// Runs `program` with `args` (argv[1..]), with extra environment entries ("NAME=value") and
// the given standard input; captures stdout and stderr separately.
RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env = {}, const std::string& input = {},
              const std::string& cwd = {});

// Runs the built vorn-imagetool.
RunResult runTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  const std::string& cwd = {});

// A fresh directory under the system temp folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes the file `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;

private:
    std::string path_;
};

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
bool fileExists(const std::string& path);

// Argument lists joined: a followed by b.
std::vector<std::string> cat(std::vector<std::string> a, const std::vector<std::string>& b);

// Locations fixed at build time.
std::string toolPath();
std::string fixturesDir();
std::string scriptsDir();
// A committed test key under the fixtures folder.
std::string keyPath(const std::string& name);
// The example device signing command's script.
std::string exampleSignerPath();

}  // namespace testsupport
