// Which ready-made blocks laid out under the blob-input scheme pair a run can take over.

#include "image/BlobInScheme.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/Texts.h"
#include "helper/CheckedSigner.h"
#include "helper/DblkSignDouble.h"
#include "helper/RSAKey.h"
#include "image/DeviceFIP.h"
#include "support/Run.h"
#include "support/Schemes.h"

namespace {

using image::ReadyMadeBlock;

data::KRVScheme pair(const char* device) { return testsupport::schemePair("rsa,none", device); }

const char* const kRsaNone = "rsa,none";
const char* const kRsaMldsa = "rsa,mldsa-draft1";
const char* const kNoneMldsa = "none,mldsa-draft1";

}  // namespace

// The nine device halves of blob input x run for a ready-made BL40. Only the same layout, or an
// input whose extra ML-DSA area lies after everything the run keeps, fits.
TEST(BlobInScheme, NineDeviceHalvesOfAReadyMadeBL40)
{
    const std::string rsa = "the device set's RSA area (SHA-256 partial state)";
    const std::string pqc = "the device set's ML-DSA area (SHA3-512 partial state)";
    const struct {
        const char* in;
        const char* run;
        std::optional<std::string> mismatch;
    } cases[] = {
        {kRsaNone, kRsaNone, std::nullopt},
        {kRsaNone, kRsaMldsa, pqc},      // the run resumes a SHA3-512 state the input never held
        {kRsaNone, kNoneMldsa, pqc},     // the run's ML-DSA area lies where the input's RSA area is
        {kRsaMldsa, kRsaNone, std::nullopt},  // the input's ML-DSA area lies beyond the run's block
        {kRsaMldsa, kRsaMldsa, std::nullopt},
        {kRsaMldsa, kNoneMldsa, pqc},
        {kNoneMldsa, kRsaNone, rsa},     // a SHA3-512 record where the run resumes SHA-256
        {kNoneMldsa, kRsaMldsa, rsa},
        {kNoneMldsa, kNoneMldsa, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(image::blobInMismatch(ReadyMadeBlock::DeviceFIPBlob, image::DeviceFIP::BL40_PAYLOAD_SIZE, pair(c.run),
                                        pair(c.in)),
                  c.mismatch)
            << c.in << " into " << c.run;
    }
}

// The rule depends on the device half only through the layouts: every kind agrees with BL40, and
// a changed chipset half (which moves the device set) never fits.
TEST(BlobInScheme, EveryKindAndTheChipsetHalf)
{
    for (ReadyMadeBlock kind : {ReadyMadeBlock::BL2E, ReadyMadeBlock::BL2X, ReadyMadeBlock::BL2Core}) {
        EXPECT_EQ(image::blobInMismatch(kind, 0x10000, pair(kRsaNone), pair(kRsaMldsa)), std::nullopt);
        EXPECT_TRUE(image::blobInMismatch(kind, 0x10000, pair(kRsaMldsa), pair(kRsaNone)).has_value());
        EXPECT_TRUE(image::blobInMismatch(kind, 0x10000, pair(kRsaNone), pair(kNoneMldsa)).has_value());
    }
    EXPECT_EQ(image::blobInMismatch(ReadyMadeBlock::BL2X, 0x10000, testsupport::schemePair(kRsaMldsa, kRsaNone),
                                    pair(kRsaNone)),
              "the chipset set's ML-DSA area");
    EXPECT_EQ(image::takenOverLength(ReadyMadeBlock::DeviceFIPBlob, 0x18000, pair(kRsaNone)), 16 + 0x18000 + 1088u);
    EXPECT_EQ(image::takenOverLength(ReadyMadeBlock::BL2Core, 0x18000, pair(kRsaNone)), 16 + 0x18000 + 1088u);
}

// An accepted rsa,mldsa-draft1 input taken into an rsa,none run: only the run's block is carried,
// the padding stays zero, and the device set signed from the carried partial state verifies.
TEST(BlobInScheme, AnAcceptedInputIsCarriedWithoutItsExtraRecords)
{
    const auto key = [](const char* name) {
        auto k = std::make_shared<helper::RSAKey>();
        EXPECT_EQ(k->load(testsupport::keyPath(name).c_str(), false), 0);
        return k;
    };
    auto chipset = key("test-rsa2048.pem");
    auto device = key("test-rsa2048-b.pem");
    const uint64_t n = image::DeviceFIP::BL40_PAYLOAD_SIZE;

    // The ready-made blob: first pass only, as a chipset party leaves it.
    helper::DblkSignDouble input(pair(kRsaMldsa), true, true);
    input.allocate(input.sizeFor(n));
    input.setDUID(texts::DUID_BLOB_BL2);
    input.finishTrailer(true);
    input.setNonce(nullptr);
    std::memset(input.payload(), 0x5C, n);
    input.sign({chipset, nullptr}, {});
    input.updateChecksum();

    const data::KRVScheme run = pair(kRsaNone);
    ASSERT_EQ(image::blobInMismatch(ReadyMadeBlock::DeviceFIPBlob, n, run, pair(kRsaMldsa)), std::nullopt);
    helper::DblkSignDouble sizing(run, true, true);
    const uint64_t blockSize = sizing.sizeFor(n);
    std::vector<unsigned char> blob(blockSize + image::DeviceFIP::paddingFor(blockSize), 0);
    const uint64_t carried = image::takenOverLength(ReadyMadeBlock::DeviceFIPBlob, n, run);
    std::memcpy(blob.data(), input.start(), carried);

    helper::DblkSignDouble block(run, true, true);
    block.attach(blob.data(), blockSize);
    block.setDUID(texts::DUID_BLOB_BL2);
    block.signSecond({helper::checkedAgainstOwnKey(device, "--infile-signkey-bl40-device-lvl3"), nullptr}, {});
    block.updateChecksum();
    for (size_t i = blockSize; i < blob.size(); ++i) ASSERT_EQ(blob[i], 0) << "padding byte " << i;
}
