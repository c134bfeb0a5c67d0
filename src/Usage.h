#pragma once

extern const char* const programVersion;
extern const char* const programBuildId;

// The usage text with the version and the command list, on stdout.
void printUsage();
