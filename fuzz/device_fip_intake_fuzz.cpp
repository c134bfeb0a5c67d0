// create-device-fip taking in its header templates and ready-made blobs, integrity checks and the
// blob-input rule included. Leading byte: bits 0-2 choose the input (0: --infile-blob-bl40,
// 1: --infile-blob-bl31, 2: --infile-blob-bl32, 3: --infile-template-device-fip-header, 4 to 7:
// --infile-template-chipset-fip-header); bit 3: the harness puts the input's checksum right first,
// so that mutations reach what lies behind the check; bits 4-5: the run's device scheme, the
// input's being rsa,none. An accepted input gives a header whose checksum holds and BL40, BL31 and
// BL32 blocks that the block verifier accepts.

#include <array>
#include <string>
#include <vector>

#include "IntakeSupport.h"
#include "data/AuthScheme.h"
#include "data/Texts.h"
#include "launcher/CreateDeviceFIP.h"

namespace {

struct ReadyMade {
    const char* option;
    const char* outOption;
    size_t payloadLength;
    const char* duidLabel;
};
constexpr std::array<ReadyMade, 3> kBlobs = {{
    {"--infile-blob-bl40", "--outfile-blob-bl40", 0x18000, texts::DUID_BLOB_BL40},
    {"--infile-blob-bl31", "--outfile-blob-bl31", 0x40000, texts::DUID_BLOB_BL31},
    {"--infile-blob-bl32", "--outfile-blob-bl32", 0x80000, texts::DUID_BLOB_BL32},
}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const unsigned kind = data[0] & 7;
    std::vector<unsigned char> input(data + 1, data + size);
    if ((data[0] & 8) != 0) {
        const size_t block = kind < kBlobs.size()
                                 ? testsupport::blockSize(testsupport::BlockSpec::dual(data::KRVScheme{}, true, true),
                                                          kBlobs[kind].payloadLength)
                                 : input.size();
        if (block >= 32 && block <= input.size()) fuzzsupport::putChecksum(input, 0, block - 32);
    }
    const char* device = fuzzsupport::deviceSchemeText(data[0] >> 4);
    const std::string in = fuzzsupport::scratchPath("input.blob");
    const std::string header = fuzzsupport::scratchPath("header.bin");
    fuzzsupport::writeFile(in, input.data(), input.size());

    const char* option = kind < kBlobs.size() ? kBlobs[kind].option
                         : kind == 3          ? "--infile-template-device-fip-header"
                                              : "--infile-template-chipset-fip-header";
    std::vector<std::string> words = {"create-device-fip", "--header-layout", "mini", "--device-authen-algorithm",
                                      device, "--blobin-device-authen-algorithm", "rsa,none", option, in,
                                      "--outfile-device-fip-header", header};
    std::array<std::string, kBlobs.size()> blobOut;
    for (size_t b = 0; b < kBlobs.size(); ++b) {
        blobOut[b] = fuzzsupport::scratchPath(std::string("blob") + std::to_string(b));
        words.insert(words.end(), {kBlobs[b].outOption, blobOut[b]});
    }

    launcher::CreateDeviceFIP driver;
    const auto outputs = fuzzsupport::runCommand(driver, words);
    if (!outputs) return 0;

    data::KRVScheme scheme;
    scheme.device = data::parseAuthScheme(device);
    const auto& h = fuzzsupport::output(*outputs, header);
    fuzzsupport::expectChecksummed(h, 0, h.size(), "a device FIP header made from an accepted input has a wrong checksum");
    for (size_t b = 0; b < kBlobs.size(); ++b) {
        const auto& blob = fuzzsupport::output(*outputs, blobOut[b]);
        const size_t block =
            testsupport::blockSize(testsupport::BlockSpec::dual(scheme, true, true), kBlobs[b].payloadLength);
        fuzzsupport::expectBlockAccepted(blob, 0, block, scheme, kBlobs[b].duidLabel,
                                         "a blob made from an accepted input fails the block verifier",
                                         kind == b ? input.data() : nullptr);
    }
    return 0;
}
