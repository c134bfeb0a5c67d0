#pragma once

// Shared by the fuzz targets: a run that the tool would end (bad input) becomes an exception the
// target catches, and the bytes of one input can be handed to readers that take a file path.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace launcher {
class Base;
}

namespace fuzzsupport {

// Thrown in place of ending the process with status 255.
struct RunEnded {};

// Installs the exit hook once; quietens the error lines of refused inputs on request.
void init();

// Writes the bytes to this process's scratch file (replacing it) and returns its path.
const std::string& writeScratch(const uint8_t* data, size_t size);

// A key file taken from a fuzz input: bit 0 of the first byte chooses a public (1) or private (0)
// key, the rest is the file's content, written to the scratch file.
struct KeyFileInput {
    std::string path;
    bool isPublic = false;
};
// Runs init(); nothing for an empty input.
std::optional<KeyFileInput> keyFileInput(const uint8_t* data, size_t size);

// A file of this process's scratch folder (TMPDIR), by name.
std::string scratchPath(const std::string& name);
// Writes the bytes to the file (replacing it).
void writeFile(const std::string& path, const uint8_t* data, size_t size);

// The outputs of an in-process run, by the path given for each.
using Outputs = std::map<std::string, std::vector<unsigned char>>;
// Parses the words (the command word first) and runs the driver as the tool runs a command, except
// that the outputs are handed back instead of written. Nothing when the run ended on bad input.
std::optional<Outputs> runCommand(launcher::Base& driver, const std::vector<std::string>& words);

// Puts the SHA-256 of bytes [from, at) at bytes [at, at + 32): a mutated input that gets this
// fix-up passes its checksum and reaches what lies behind it.
void putChecksum(std::vector<unsigned char>& bytes, size_t from, size_t at);

// A finding that is not a crash: the meaning of an accepted input is wrong.
[[noreturn]] void meaningBroken(const char* what);

}  // namespace fuzzsupport
