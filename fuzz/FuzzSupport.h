#pragma once

// Shared by the fuzz targets: a run that the tool would end (bad input) becomes an exception the
// target catches, and the bytes of one input can be handed to readers that take a file path.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzsupport {

// Thrown in place of ending the process with status 255.
struct RunEnded {};

// Installs the exit hook once; quietens the error lines of refused inputs on request.
void init();

// Writes the bytes to this process's scratch file (replacing it) and returns its path.
const std::string& writeScratch(const uint8_t* data, size_t size);

// A finding that is not a crash: the meaning of an accepted input is wrong.
[[noreturn]] void meaningBroken(const char* what);

}  // namespace fuzzsupport
