/*
 * Ends the run on errors: fatal prints its message to stderr after flushing stdout, so the streams
 * stay in order, and exitRun calls the optional hook before std::exit(-1).
 */
#include "helper/Failure.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace helper {

namespace {
Failure::ExitHook exitHook = nullptr;
}  // namespace

void Failure::setExitHook(ExitHook hook) { exitHook = hook; }

void Failure::exitRun()
{
    if (exitHook) exitHook();
    std::exit(-1);
}

void Failure::flushProgressLines()
{
    const bool flushed = std::fflush(stdout) == 0;
    // errno is saved straight after fflush, before ferror and the message call can change it.
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) {
        return;
    }
    // When the flush succeeded but the error flag was set, the message has no cause after it.
    fatal("the progress lines could not be written to the standard output%s%s; no output was written", flushed ? "" : ": ",
          flushed ? "" : std::strerror(error));
}

void Failure::fatal(const char* format, ...)
{
    std::fflush(stdout);
    std::fputs("ERROR: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    exitRun();
}

}  // namespace helper
