#include "helper/Failure.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace helper {

void Failure::fatal(const char* format, ...)
{
    std::fflush(stdout);
    std::fputs("ERROR: ", stderr);
    va_list ap;
    va_start(ap, format);
    std::vfprintf(stderr, format, ap);
    va_end(ap);
    std::fputc('\n', stderr);
    std::exit(-1);
}

}  // namespace helper
