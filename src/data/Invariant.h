#pragma once

#include <cstdio>
#include <cstdlib>

// Always-on consistency check: a broken internal invariant ends the process through abort(),
// in every build type (unlike assert). Used where a wrong size would otherwise write out of bounds.
#define VORN_INVARIANT(cond)                                                                   \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::fflush(stdout);                                                               \
            std::fprintf(stderr, "internal error: %s (%s:%d)\n", #cond, __FILE__, __LINE__);   \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
