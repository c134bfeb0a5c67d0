// create-ddrfw-fip taking in its FIP template (--infile-template-ddrfw-fip), integrity check
// included. Leading byte, bit 0: the harness puts each slot's checksum right first, so that mutations
// reach what lies behind the check. An accepted template gives a FIP whose six blocks the block
// verifier accepts, each with the template's nonce and the bytes behind the block as the template
// has them.

#include <cstring>
#include <string>
#include <vector>

#include "IntakeSupport.h"
#include "data/Texts.h"
#include "launcher/CreateDDRFWFIP.h"

using launcher::CreateDDRFWFIP;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    std::vector<unsigned char> fip(data + 1, data + size);
    if ((data[0] & 1) != 0) {
        for (size_t s = 0; s < CreateDDRFWFIP::kTypes; ++s) {
            const size_t at = s * CreateDDRFWFIP::kSlotSize;
            fuzzsupport::putChecksum(fip, at, at + CreateDDRFWFIP::kBlockSize - 32);
        }
    }
    const std::string in = fuzzsupport::scratchPath("template.fip");
    const std::string out = fuzzsupport::scratchPath("out.fip");
    fuzzsupport::writeFile(in, fip.data(), fip.size());

    CreateDDRFWFIP driver;
    const auto outputs = fuzzsupport::runCommand(
        driver, {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-template-ddrfw-fip", in, "--outfile-ddrfw-fip", out});
    if (!outputs) return 0;

    const std::vector<unsigned char>& got = fuzzsupport::output(*outputs, out);
    if (got.size() != CreateDDRFWFIP::kFipSize || fip.size() != CreateDDRFWFIP::kFipSize) {
        fuzzsupport::meaningBroken("FIP of another size");
    }
    for (size_t s = 0; s < CreateDDRFWFIP::kTypes; ++s) {
        const size_t at = s * CreateDDRFWFIP::kSlotSize;
        fuzzsupport::expectBlockAccepted(got, at, CreateDDRFWFIP::kBlockSize, data::KRVScheme{},
                                         std::string(texts::DUID_DDR_FIRMWARE_PREFIX) + launcher::ddrTypes[s],
                                         "a FIP block made from an accepted template fails the block verifier",
                                         fip.data() + at);
        if (std::memcmp(got.data() + at, fip.data() + at, 16) != 0 ||
            std::memcmp(got.data() + at + CreateDDRFWFIP::kBlockSize, fip.data() + at + CreateDDRFWFIP::kBlockSize,
                        CreateDDRFWFIP::kSlotSize - CreateDDRFWFIP::kBlockSize) != 0) {
            fuzzsupport::meaningBroken("a FIP slot does not keep the template's nonce and the bytes behind its block");
        }
    }
    return 0;
}
