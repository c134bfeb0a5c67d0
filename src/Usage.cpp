#include "Usage.h"

#include <cstdio>

#include "Commands.h"

#ifndef VORN_BUILD_ID
#define VORN_BUILD_ID "unknown"
#endif

const char* const programVersion = "1.3.0-test10";
const char* const programBuildId = VORN_BUILD_ID;

void printUsage()
{
    std::printf("\n");
    std::printf("Usage: %s <command> [OPTION...]\n", "vorn-imagetool");
    std::printf("\n");
    std::printf("v%s", programVersion);
    std::printf(" (%s)", programBuildId);
    std::printf("\n");
    std::printf("\n");
    std::printf("Supported commands:\n");
    for (const launcher::Base* command : launcher::commandTable) {
        std::printf("    %-30s", command->name.c_str());
        std::printf("%-32s", command->description.c_str());
        std::printf("\n");
    }
    std::printf("\n");
}
