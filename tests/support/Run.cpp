/*
 * Runs a program as a child process and captures its output, alongside file helpers and build-time
 * locations. run writes stdin to a file in a private TempDir and forks. The child redirects its
 * three standard streams to files there, applies cwd and the environment edits, then execs. The
 * parent waits and reads the captured files back. TempDir deletes the folder on destruction, so
 * the output must be read before run returns.
 */
#include "support/Run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::string>& env, const std::string& input, const std::string& cwd)
{
    TempDir io;
    const std::string inPath = io.file("stdin");
    const std::string outPath = io.file("stdout");
    const std::string errPath = io.file("stderr");
    {
        std::ofstream f(inPath, std::ios::binary);
        f << input;
    }
    // Flushes all C streams so pending buffered output is not written a second time by the child's
    // copy of the buffers.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // In the child, 126 marks a set-up failure and 127 a failed exec; the caller sees either
        // as the run's status.
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& e : env) {
            std::string kv = e;
            auto eq = kv.find('=');
            // An entry without '=' removes that variable, so "HOME" unsets HOME while "HOME=/x"
            // sets it.
            if (eq == std::string::npos) {
                unsetenv(kv.c_str());
            } else {
                setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, so program must be a path. The child keeps the parent's
        // environment with the edits above.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int st = 0;
    // Retries when a signal interrupts the wait.
    while (waitpid(pid, &st, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    RunResult r;
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    // A child killed by signal 9 reports 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

RunResult runTool(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& cwd)
{
    return run(toolPath(), args, env, {}, cwd);
}

TempDir::TempDir()
{
    // mkdtemp replaces the six X characters in place, hence the writable buffer with a trailing
    // null.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    writeBytes(file(name), bytes);
    return file(name);
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + path);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Checking the stream after the write catches both a failed open and a short write.
    if (!f) throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::vector<std::string> cat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::string keyPath(const std::string& name) { return fixturesDir() + "/keys/" + name; }

std::string exampleSignerPath() { return fixturesDir() + "/../../examples/sign-device-lvl1.py"; }

std::string toolPath() { return VORN_TOOL_PATH; }
std::string fixturesDir() { return VORN_TEST_DATA_DIR; }
std::string scriptsDir() { return VORN_TEST_SCRIPTS_DIR; }

}  // namespace testsupport
