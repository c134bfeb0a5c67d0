/*
 * Prints the usage text to stdout: program name, version and build id, then one row per command
 * table entry. The version text must come from the build or compilation stops, while a missing
 * build id falls back to "unknown".
 */
#include "Usage.h"

#include <cstdio>

#include "Commands.h"

#ifndef VORN_BUILD_ID
#define VORN_BUILD_ID "unknown"
#endif
// The version text comes from the build (the project version and its release suffix).
#ifndef VORN_VERSION_TEXT
#error "VORN_VERSION_TEXT is set by the build"
#endif

const char* const programVersion = VORN_VERSION_TEXT;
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
        // Names are padded to 30 columns and descriptions to 32, so the rows line up.
        std::printf("    %-30s", command->name.c_str());
        std::printf("%-32s", command->description.c_str());
        std::printf("\n");
    }
    std::printf("\n");
}
