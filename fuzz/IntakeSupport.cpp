/*
 * Checks that intake targets run on a finished command: choosing the device scheme text from two
 * input bits, fetching a staged output, and judging blocks with the test verifier or a trailing
 * SHA-256. Every failed check goes through meaningBroken, which aborts, so a caller continues only
 * when the check passes.
 */
#include "IntakeSupport.h"

#include <cstdio>
#include <cstring>

#include <mbedtls/sha256.h>

namespace fuzzsupport {

const char* deviceSchemeText(unsigned bits)
{
    static const char* const texts[4] = {"rsa,none", "rsa,mldsa-draft1", "none,mldsa-draft1", "rsa,none"};
    // Only the low two bits index the table: bits 6 (binary 110) give index 2, none,mldsa-draft1,
    // and index 3 repeats rsa,none.
    return texts[bits & 3];
}

const std::vector<unsigned char>& output(const Outputs& out, const std::string& path)
{
    const auto it = out.find(path);
    if (it == out.end()) meaningBroken("a run that ended well did not write one of its outputs");
    return it->second;
}

void expectBlockAccepted(const std::vector<unsigned char>& bytes, size_t at, size_t length,
                         const data::KRVScheme& scheme, const std::string& duidLabel, const char* what,
                         const unsigned char* takenIn)
{
    // The bounds are checked without computing at + length, which could overflow.
    if (at > bytes.size() || length > bytes.size() - at) meaningBroken(what);
    testsupport::VerifyInput input;
    input.duidLabel = duidLabel;
    testsupport::BlockReport report =
        testsupport::verifyBlock(bytes.data() + at, length, testsupport::BlockSpec::dual(scheme, true, true), input);
    const size_t marker = report.offsets.endMarker;
    // When the output's 16-byte end marker equals the input block's at the same offset, only the
    // missing-marker complaint is dropped. All other problems still count.
    if (takenIn != nullptr && marker != testsupport::kNoOffset &&
        std::memcmp(bytes.data() + at + marker, takenIn + marker, 16) == 0) {
        std::erase(report.problems, std::string("end marker missing"));
    }
    if (!report.ok()) {
        std::fprintf(stderr, "%s\n", report.describe().c_str());
        meaningBroken(what);
    }
}

void expectChecksummed(const std::vector<unsigned char>& bytes, size_t at, size_t length, const char* what)
{
    unsigned char sum[32];
    // A range shorter than 32 bytes has no room for the digest and is a finding.
    if (at > bytes.size() || length > bytes.size() - at || length < 32 ||
        mbedtls_sha256(bytes.data() + at, length - 32, sum, 0) != 0 ||
        std::memcmp(sum, bytes.data() + at + length - 32, 32) != 0) {
        meaningBroken(what);
    }
}

}  // namespace fuzzsupport
