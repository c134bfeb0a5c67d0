// create-boot-blobs taking in its templates and ready-made blobs, integrity checks and the
// blob-input rule included. Leading byte: bits 0-1 choose the input (0: --infile-template-bb1st,
// 1: --infile-blob-bb1st-ref, 2: --infile-blob-bl2e, 3: --infile-blob-bl2x); bit 2: the harness
// puts the input's checksum right first, so that mutations reach what lies behind the check;
// bits 3-4: the run's device scheme, the input's being rsa,none. An accepted input gives a first
// boot blob whose checksum holds and BL2E and BL2X blocks that the block verifier accepts.

#include <string>
#include <vector>

#include "IntakeSupport.h"
#include "data/AuthScheme.h"
#include "data/Texts.h"
#include "launcher/CreateBootBlobs.h"

using launcher::CreateBootBlobs;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    static const char* const options[4] = {"--infile-template-bb1st", "--infile-blob-bb1st-ref", "--infile-blob-bl2e",
                                           "--infile-blob-bl2x"};
    const unsigned kind = data[0] & 3;
    std::vector<unsigned char> input(data + 1, data + size);
    if ((data[0] & 4) != 0 && input.size() >= 32) {
        // The BL2E blob's checksummed block starts after its reserved and unchecked areas.
        const size_t from = kind == 2 ? CreateBootBlobs::kBL2EBlockOffset : 0;
        fuzzsupport::putChecksum(input, from, input.size() - 32);
    }
    const char* device = fuzzsupport::deviceSchemeText(data[0] >> 3);
    const std::string in = fuzzsupport::scratchPath("input.blob");
    const std::string bb1st = fuzzsupport::scratchPath("bb1st.bin");
    const std::string bl2e = fuzzsupport::scratchPath("bl2e.blob");
    const std::string bl2x = fuzzsupport::scratchPath("bl2x.blob");
    fuzzsupport::writeFile(in, input.data(), input.size());

    CreateBootBlobs driver;
    const auto outputs = fuzzsupport::runCommand(
        driver, {"create-boot-blobs", "--krv-family", "belm", "--device-authen-algorithm", device,
                 "--blobin-device-authen-algorithm", "rsa,none", options[kind], in, "--outfile-bb1st", bb1st,
                 "--outfile-blob-bl2e", bl2e, "--outfile-blob-bl2x", bl2x});
    if (!outputs) return 0;

    data::KRVScheme scheme;
    scheme.device = data::parseAuthScheme(device);
    const auto& first = fuzzsupport::output(*outputs, bb1st);
    fuzzsupport::expectChecksummed(first, 0, first.size(), "a first boot blob made from an accepted input has a wrong checksum");
    const auto& e = fuzzsupport::output(*outputs, bl2e);
    if (e.size() <= CreateBootBlobs::kBL2EBlockOffset) fuzzsupport::meaningBroken("BL2E blob without its block");
    fuzzsupport::expectBlockAccepted(e, CreateBootBlobs::kBL2EBlockOffset, e.size() - CreateBootBlobs::kBL2EBlockOffset,
                                     scheme, texts::DUID_BLOB_BL2E,
                                     "a BL2E block made from an accepted input fails the block verifier",
                                     kind == 2 ? input.data() + CreateBootBlobs::kBL2EBlockOffset : nullptr);
    const auto& x = fuzzsupport::output(*outputs, bl2x);
    fuzzsupport::expectBlockAccepted(x, 0, x.size(), scheme, texts::DUID_BLOB_BL2X,
                                     "a BL2X block made from an accepted input fails the block verifier",
                                     kind == 3 ? input.data() : nullptr);
    return 0;
}
