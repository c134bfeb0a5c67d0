#pragma once

// Shared by the intake targets (templates and ready-made blobs taken in by a command): the input's
// leading byte chooses what the rest is and how the run is made, and an accepted run's blocks are
// checked by the test suite's independent block verifier.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "support/BlockVerifier.h"

namespace fuzzsupport {

// The device half of the run's scheme pair chosen by two bits: rsa,none (also for 3),
// rsa,mldsa-draft1, none,mldsa-draft1.
const char* deviceSchemeText(unsigned bits);

// The output of the run at the path; a finding when the run did not stage it.
const std::vector<unsigned char>& output(const Outputs& out, const std::string& path);

// A finding unless the verifier accepts the doubly signed, checksummed block of `length` bytes
// at `at` (unsigned sets carry what the run left there; only structure, DUID and checksum count).
// takenIn: the input block this one was made from, or null. Its end marker is carried over as it
// is: no run can tell a damaged one from the ciphertext of a block that an earlier run encrypted,
// so the output's end marker only has to be the input's.
void expectBlockAccepted(const std::vector<unsigned char>& bytes, size_t at, size_t length,
                         const data::KRVScheme& scheme, const std::string& duidLabel, const char* what,
                         const unsigned char* takenIn = nullptr);

// A finding unless the last 32 bytes of the range are the SHA-256 of the bytes before them.
void expectChecksummed(const std::vector<unsigned char>& bytes, size_t at, size_t length, const char* what);

}  // namespace fuzzsupport
