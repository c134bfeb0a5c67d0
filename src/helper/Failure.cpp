#include "helper/Failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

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
