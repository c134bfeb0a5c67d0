#include "FuzzSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "helper/Failure.h"

namespace fuzzsupport {

namespace {

[[noreturn]] void throwRunEnded() { throw RunEnded{}; }

}  // namespace

void init()
{
    static const bool done = [] {
        helper::Failure::setExitHook(throwRunEnded);
        return true;
    }();
    (void)done;
}

const std::string& writeScratch(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir && *dir ? dir : "/tmp") + "/vorn-fuzz-" + std::to_string(::getpid()) + ".bin";
    }();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t w = ::write(fd, data + done, size - done);
        if (w <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += static_cast<size_t>(w);
    }
    ::close(fd);
    return path;
}

void meaningBroken(const char* what)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what);
    std::abort();
}

}  // namespace fuzzsupport
