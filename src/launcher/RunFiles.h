#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/Buffer.h"
#include "parser/Base.h"

namespace launcher {

// The files of one run. Inputs and outputs named by the command's "infile-" and "outfile-" options
// are checked against each other before anything is read, and outputs are staged during the run
// and committed together after it, so that a run that fails leaves every file as it was.

// Holds each of descriptors 0, 1 and 2 that the caller left closed with the reading end of an empty
// pipe of its own, so that no file, pipe or socket the run opens takes its number: writes fail on it
// as on the closed descriptor, and a signing command finds it closed. Called first thing.
void holdClosedStandardDescriptors();

// Whether the path names a held descriptor (/dev/stderr, /dev/fd/2, /proc/self/fd/2 when 2 was
// closed, whatever view of /proc): such a name opens nothing, as on the closed descriptor.
bool namesHeldStandardDescriptor(const char* path);

// Ends the run with one "ERROR: " line when an output names the same file as another output, or as
// an input that the run reads (a key, payload, nonce, EPK pair, ProtKey...). A template or a
// ready-made blob given as the output of the same kind may be updated in place. An output that
// exists and is no regular file (/dev/null, a FIFO) never clashes. An output on the standard output
// (/dev/stdout, /dev/fd/1, /proc/self/fd/1, or the file descriptor 1 has open), where the progress
// lines go, ends the run through the fatal routine, unless descriptor 1 is the null device.
void checkFileClashes(parser::Base& options);

// Keeps a copy of the bytes for `path` (a secret one in storage that is wiped when it goes) until
// the run's outputs are committed. A null path stages nothing.
void stageOutput(const void* buf, const char* path, const char* label, size_t size, bool secret);

// Writes every staged output, once the progress lines printed so far have reached standard output
// (a failure there ends the run before any output is touched): first each to a new temporary file
// in its target's folder (secret ones readable by the owner only), flushed and synced, and each file
// it replaces kept under a hidden backup name; once all are written, each is renamed into place, in
// the order the outputs were staged. Only a target that exists and is no regular file once its links
// are followed (a device, a FIFO, a socket), or that is named through a descriptor's link
// (/dev/fd/3), is written directly; a regular or new file anywhere, also under /dev (/dev/shm), is
// staged. An existing file the caller may not write is refused. Any failure, also a file-size limit
// (SIGXFSZ is ignored while the commit writes), puts back the files already replaced, removes the
// temporary and backup files and ends the run with the open or write failure line of that output;
// any catchable signal that ends the process (but the faults it raises on itself) removes them during
// the commit before the process ends, unless the caller ignores it. The staged set is empty afterwards.
void commitOutputs();

// In-process harnesses (fuzzing) only: hands over the staged outputs, by path, instead of writing
// them (a secret one still in storage that is wiped when it goes), and empties the staged set (also
// after a run that ended early).
std::vector<std::pair<std::string, std::unique_ptr<data::Buffer>>> takeStagedOutputs();

}  // namespace launcher
