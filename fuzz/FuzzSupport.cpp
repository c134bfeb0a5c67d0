/*
 * Turns the tool's exit-on-error into a thrown RunEnded, writes fuzz bytes to per-process scratch
 * files, and runs a command driver in process so its staged outputs come back as plain byte maps.
 * keyFileInput and runCommand call init() themselves before anything can end the run. The scratch
 * prefix and input path are built once per process, so each call overwrites the same files.
 */
#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <mbedtls/sha256.h>

#include "helper/Failure.h"
#include "launcher/Base.h"
#include "launcher/RunFiles.h"

namespace fuzzsupport {

namespace {

[[noreturn]] void throwRunEnded() { throw RunEnded{}; }

}  // namespace

void init()
{
    // The static initialiser runs once per process, so calls on every fuzz iteration install the
    // hook only once.
    static const bool done = [] {
        helper::Failure::setExitHook(throwRunEnded);
        return true;
    }();
    (void)done;
}

std::string scratchPath(const std::string& name)
{
    static const std::string prefix = [] {
        const char* dir = std::getenv("TMPDIR");
        // An unset or empty TMPDIR falls back to /tmp, and the pid keeps parallel workers apart:
        // pid 4242 gives /tmp/vorn-fuzz-4242-input.bin.
        return std::string(dir && *dir ? dir : "/tmp") + "/vorn-fuzz-" + std::to_string(::getpid()) + "-";
    }();
    return prefix + name;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        // A write of zero bytes also counts as failure, so the loop cannot spin without progress.
        if (w <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<size_t>(w);
    }
    ::close(fd);
}

const std::string& writeScratch(const uint8_t* data, size_t size)
{
    static const std::string path = scratchPath("input.bin");
    writeFile(path, data, size);
    return path;
}

std::optional<KeyFileInput> keyFileInput(const uint8_t* data, size_t size)
{
    init();
    if (size < 1) return std::nullopt;
    // The rest of the input, possibly zero bytes, becomes the file.
    return KeyFileInput{writeScratch(data + 1, size - 1), (data[0] & 1) != 0};
}

std::optional<Outputs> runCommand(launcher::Base& driver, const std::vector<std::string>& words)
{
    init();
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    try {
        if (driver.parseOptions(static_cast<int>(words.size()), argv.data()) != 0) return std::nullopt;
        // What execute() does, with the commit of the outputs replaced by handing them back.
        launcher::checkFileClashes(*driver.parser);
        driver.run();
    } catch (const RunEnded&) {
        // Outputs staged before the run ended are taken and dropped here, so the next call does
        // not hand them back.
        launcher::takeStagedOutputs();
        return std::nullopt;
    }
    Outputs out;
    // The harness's runs use made-up keys only, so plain copies of the outputs are fine here.
    for (auto& [path, bytes] : launcher::takeStagedOutputs()) {
        // Each staged buffer is copied into a vector keyed by its output path.
        out[path] = std::vector<unsigned char>(bytes->data(), bytes->data() + bytes->size());
    }
    return out;
}

void putChecksum(std::vector<unsigned char>& bytes, size_t from, size_t at)
{
    // Reversed or too-short ranges are left untouched: with 40 bytes and at 10, the digest would
    // need 42, so nothing is written.
    if (from > at || at + 32 > bytes.size()) return;
    if (mbedtls_sha256(bytes.data() + from, at - from, bytes.data() + at, 0) != 0) std::abort();
}

void meaningBroken(const char* what)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what);
    std::abort();
}

}  // namespace fuzzsupport
