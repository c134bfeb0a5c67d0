// create-device-fip from end to end through the built binary: the device FIP layout under each
// scheme, the header and blob data blocks (signatures checked over the plaintext by the
// independent block verifier), ProtKeys against a key ladder from plain AES, the two-party blob
// flow, header templates, and the run's error outcomes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "support/Bytes.h"
#include "support/AesReference.h"
#include "support/BlockVerifier.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"
#include "support/ToolRun.h"
#include "support/Schemes.h"

namespace {

using testsupport::TempDir;
using testsupport::le32x4;
using testsupport::cat;
using testsupport::keyPath;
using testsupport::Bytes;
using testsupport::sha256;
using testsupport::slice;
using testsupport::pattern;
using testsupport::le64;
using testsupport::privateRsaKey;

// The 0x2000-byte (8192) header block starts the FIP, so the first blob begins right after it.
constexpr size_t kHeader = 0x2000;
constexpr size_t kBlobs = 5;
// Blob index order used throughout: 0 BL30, 1 BL40, 2 BL31, 3 BL32, 4 BL33. kLower, kPayload and
// kUUIDs follow the same order.
const std::array<const char*, kBlobs> kNames = {"BL30", "BL40", "BL31", "BL32", "BL33"};
const std::array<const char*, kBlobs> kLower = {"bl30", "bl40", "bl31", "bl32", "bl33"};
// Default payload sizes; only BL30's can be changed, through --size-payload-bl30.
const std::array<size_t, kBlobs> kPayload = {0x10000, 0x18000, 0x40000, 0x80000, 0x180000};
// The table-of-contents UUID of each blob, compared byte for byte with the header entries.
const std::array<std::array<unsigned char, 16>, kBlobs> kUUIDs = {{
    {0x97, 0x66, 0xFD, 0x3D, 0x89, 0xBE, 0xE8, 0x49, 0xAE, 0x5D, 0x78, 0xA1, 0x40, 0x60, 0x82, 0x13},
    {0x8A, 0x52, 0x12, 0x7A, 0x4A, 0x35, 0xA3, 0x44, 0xBE, 0x31, 0x6A, 0x20, 0x93, 0xF3, 0x28, 0x7C},
    {0x47, 0xD4, 0x08, 0x6D, 0x4C, 0xFE, 0x98, 0x46, 0x9B, 0x95, 0x29, 0x50, 0xCB, 0xBD, 0x5A, 0x00},
    {0x05, 0xD0, 0xE1, 0x89, 0x53, 0xDC, 0x13, 0x47, 0x8D, 0x2B, 0x50, 0x0A, 0x4B, 0x7A, 0x3E, 0x38},
    {0xD6, 0xD0, 0xEE, 0xA7, 0xFC, 0xEA, 0xD5, 0x4B, 0x97, 0x82, 0x99, 0x34, 0xF2, 0x34, 0xB6, 0xE4},
}};
const char* const kHeaderDuid = "DUID/FIP: DEVICE FIP HEADER";

// BL40, BL31 and BL32 carry two signature sets, chipset then device; BL30 and BL33 carry only the
// device set.
bool isDouble(size_t i) { return i >= 1 && i <= 3; }
std::string duidLabel(const std::string& blob) { return "DUID/BLOB: " + blob; }

// Control record of a set that was not signed.
const Bytes kDefaultControl = testsupport::defaultControl();

// A blob's ProtKey: the root key over the blob's DUID hash and the two halves of the EPK pair.
Bytes blobKey(const Bytes& root, const std::string& blob, const Bytes& epk)
{
    // Delegates to the ladder with the label "DUID/BLOB: <name>", so KRNL, which has no blob here,
    // gets a key the same way.
    return testsupport::ladderProtKey(root, duidLabel(blob), epk);
}

using testsupport::schemePair;

// Dual blobs use the whole scheme pair; single blobs use only the device half.
testsupport::BlockSpec blobSpec(const data::KRVScheme& s, size_t i)
{
    return isDouble(i) ? testsupport::BlockSpec::dual(s, true, true) : testsupport::BlockSpec::single(s.device, true, true);
}

// Where everything lies, worked out from the block layout rules and the 4096-byte alignment.
struct Layout {
    // offset is where a blob starts in the FIP, dataSize is its data block, and blobSize is that
    // block rounded up to 4096.
    std::array<size_t, kBlobs> offset{}, dataSize{}, blobSize{};
    size_t total = 0;
};

// Walks the blobs from kHeader. Under "rsa,none" with the default BL30, BL30's 0x10260 bytes take
// 0x11000, so BL40 starts at 0x13000. BL40's 0x18470 bytes take 0x19000, so BL31 starts at
// 0x2C000, and BL33 ends the file at 0x26F000.
Layout layoutOf(const data::KRVScheme& s, size_t bl30)
{
    Layout l;
    size_t at = kHeader;
    for (size_t i = 0; i < kBlobs; ++i) {
        l.offset[i] = at;
        // Only BL30's payload size varies between runs.
        l.dataSize[i] = testsupport::blockSize(blobSpec(s, i), i == 0 ? bl30 : kPayload[i]);
        // (x + 4095) / 4096 * 4096 rounds up: 0x10260 becomes 0x11000, while a value already at
        // 0x11000 stays unchanged.
        l.blobSize[i] = (l.dataSize[i] + 4095) / 4096 * 4096;
        at += l.blobSize[i];
    }
    l.total = at;
    return l;
}

struct Outputs {
    testsupport::RunResult r;
    Bytes fip, header;
};

// Runs create-device-fip with the mini header layout, writing fip and header into dir, and
// requires success with the layout echo. Returns both files together with the run result.
Outputs runOk(const TempDir& dir, const std::vector<std::string>& extra)
{
    Outputs run;
    run.r = testsupport::expectSuccess(cat({"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", dir.file("fip"),
                                            "--outfile-device-fip-header", dir.file("header")},
                                           extra),
                                       "header_layout: mini\n");
    run.fip = testsupport::readBytes(dir.file("fip"));
    run.header = testsupport::readBytes(dir.file("header"));
    return run;
}

// Keys per signature set in block order, and a ProtKey that these tests leave empty where the blob
// is expected in clear. partials means the second set should hold resumable hash records.
struct Check {
    std::vector<testsupport::SetKeys> sets;
    Bytes protKey;
    bool partials = false;
};

// The header is a single-set block under the device half, identified by the DUID label
// kHeaderDuid.
testsupport::BlockReport checkHeader(const Bytes& header, const data::KRVScheme& s, const Check& c)
{
    testsupport::VerifyInput in;
    in.sets = c.sets;
    in.duidLabel = kHeaderDuid;
    auto r = testsupport::verifyBlock(header, testsupport::BlockSpec::single(s.device, true, true), in);
    EXPECT_TRUE(r.ok()) << "header: " << r.describe();
    return r;
}

// Verifies blob i over its dataSize bytes at its layout offset; the padding up to blobSize is not
// part of the block.
testsupport::BlockReport checkBlob(const Bytes& fip, const Layout& l, const data::KRVScheme& s, size_t i, const Check& c)
{
    testsupport::VerifyInput in;
    in.sets = c.sets;
    in.protKey = c.protKey;
    in.duidLabel = duidLabel(kNames[i]);
    in.expectPartialsInSecondSet = c.partials;
    auto r = testsupport::verifyBlock(fip.data() + l.offset[i], l.dataSize[i], blobSpec(s, i), in);
    EXPECT_TRUE(r.ok()) << kNames[i] << ": " << r.describe();
    return r;
}

// Every signature area of the block is zero.
void expectZeroAreas(const testsupport::BlockReport& r, const data::KRVScheme& s, bool dbl)
{
    for (size_t k = 0; k < r.offsets.sets.size(); ++k) {
        const auto& set = r.offsets.sets[k];
        // In a dual block, set 0 follows the chipset half; every other set follows the device
        // half.
        const data::AuthScheme& a = (dbl && k == 0) ? s.chipset : s.device;
        EXPECT_EQ(slice(r.plain, set.control, set.control + 16), kDefaultControl) << "set " << k;
        // The zero range starts at the RSA area if the scheme has one, otherwise at the ML-DSA
        // area, otherwise at the set end, which leaves an empty range.
        const size_t from = set.rsa != testsupport::kNoOffset ? set.rsa : (set.pqc != testsupport::kNoOffset ? set.pqc : set.end);
        EXPECT_EQ(slice(r.plain, from, set.end), Bytes(set.end - from, 0)) << "set " << k;
        // An area must exist exactly when the set's scheme has that kind of signature.
        EXPECT_EQ(set.rsa != testsupport::kNoOffset, a.hasClassic());
        EXPECT_EQ(set.pqc != testsupport::kNoOffset, a.hasPQC());
    }
}

// Writes each chosen blob's payload file with pattern seed i + 1 and returns its
// --infile-<blob>-payload pairs. payloadOf must use the same sizes and seeds so that contents can
// be compared.
std::vector<std::string> payloadArgs(const TempDir& dir, std::initializer_list<size_t> blobs, size_t bl30 = 0x10000)
{
    std::vector<std::string> a;
    for (size_t i : blobs) {
        const std::string path = dir.file(std::string("payload-") + kLower[i]);
        testsupport::writeBytes(path, pattern(i == 0 ? bl30 : kPayload[i], static_cast<unsigned>(i + 1)));
        a.insert(a.end(), {std::string("--infile-") + kLower[i] + "-payload", path});
    }
    return a;
}

Bytes payloadOf(size_t i, size_t bl30 = 0x10000) { return pattern(i == 0 ? bl30 : kPayload[i], static_cast<unsigned>(i + 1)); }

TEST(CreateDeviceFIP, LayoutAndUnsignedBlocksUnderEachScheme)
{
    struct Case {
        const char* chipset;
        const char* device;
        size_t bl30;  // 0: the option is not given
        size_t fileSize;
    };
    // Fixed file sizes are pinned for three cases; 0 skips that check. 0x275000 follows from
    // 0x26F000: a 0x16000 BL30 gives a 0x16260-byte block padded to 0x17000, which is 0x6000 more
    // than the default 0x11000.
    const std::vector<Case> cases = {
        {"rsa,none", "rsa,none", 0, 0x26F000},
        {"rsa,none", "rsa,none", 0x16000, 0x275000},
        {"rsa,mldsa-draft1", "rsa,mldsa-draft1", 0x10000, 0x277000},
        {"none,mldsa-draft1", "none,mldsa-draft1", 0, 0},
        {"rsa,mldsa-draft1", "none,mldsa-draft1", 0x16000, 0},
        {"none,mldsa-draft1", "rsa,none", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chipset) + " | " + c.device + " bl30 " + std::to_string(c.bl30));
        TempDir dir;
        const size_t bl30 = c.bl30 == 0 ? 0x10000 : c.bl30;
        std::vector<std::string> args = {"--chipset-authen-algorithm", c.chipset, "--device-authen-algorithm", c.device};
        if (c.bl30 != 0) args = cat(args, {"--size-payload-bl30", std::to_string(c.bl30)});
        // Payloads are given for BL30, BL31 and BL33 only, so BL40 and BL32 must read as zeros.
        args = cat(args, payloadArgs(dir, {0, 2, 4}, bl30));
        // Blob output files are requested only for the three dual blobs.
        for (size_t i : {1, 2, 3})
            args = cat(args, {std::string("--outfile-blob-") + kLower[i], dir.file(std::string("blob-") + kLower[i])});
        const Outputs run = runOk(dir, args);

        const data::KRVScheme s = schemePair(c.chipset, c.device);
        const Layout l = layoutOf(s, bl30);
        ASSERT_EQ(run.fip.size(), l.total);
        if (c.fileSize != 0) {
            EXPECT_EQ(run.fip.size(), c.fileSize);
        }
        ASSERT_EQ(run.header.size(), kHeader);
        // The FIP begins with exactly the bytes of the header file.
        EXPECT_EQ(slice(run.fip, 0, kHeader), run.header);

        // Table of contents: name, serial number, mini layout flags, then the five entries.
        EXPECT_EQ(slice(run.header, 16, 32), Bytes({0x01, 0x00, 0x64, 0xAA, 0x00, 0x01, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
        for (size_t i = 0; i < kBlobs; ++i) {
            SCOPED_TRACE(kNames[i]);
            // Entries are 40 bytes each, starting at offset 32: UUID, 64-bit offset, 64-bit data
            // size, then a zero 64-bit word. BL40's entry therefore starts at 72.
            const size_t e = 32 + 40 * i;
            EXPECT_EQ(slice(run.header, e, e + 16), Bytes(kUUIDs[i].begin(), kUUIDs[i].end()));
            EXPECT_EQ(le64(run.header, e + 16), l.offset[i]);
            EXPECT_EQ(le64(run.header, e + 24), l.dataSize[i]);
            EXPECT_EQ(le64(run.header, e + 32), 0u);
        }
        // Only the default all-RSA case pins absolute offsets and sizes.
        if (c.fileSize == 0x26F000) {
            const std::array<size_t, kBlobs> offsets = {0x2000, 0x13000, 0x2C000, 0x6D000, 0xEE000};
            const std::array<size_t, kBlobs> sizes = {0x10260, 0x18470, 0x40470, 0x80470, 0x180260};
            EXPECT_EQ(l.offset, offsets);
            EXPECT_EQ(l.dataSize, sizes);
        }

        // The header block: DUID, end marker, default control, zero areas, checksum (verifier).
        const auto h = checkHeader(run.header, s, {});
        expectZeroAreas(h, s, false);
        EXPECT_EQ(std::string(h.plain.begin() + h.offsets.endMarker, h.plain.begin() + h.offsets.endMarker + 16), "DBLK_PAYLOAD_END");
        // The checksum takes the header's last 32 bytes, at 0x1FE0.
        EXPECT_EQ(h.offsets.checksum, kHeader - 32);

        // Collects the header nonce and each blob's first 16 bytes; all six must be nonzero and
        // pairwise distinct.
        std::vector<Bytes> nonces = {slice(run.header, 0, 16)};
        for (size_t i = 0; i < kBlobs; ++i) {
            SCOPED_TRACE(kNames[i]);
            const auto r = checkBlob(run.fip, l, s, i, {});
            expectZeroAreas(r, s, isDouble(i));
            const bool given = i == 0 || i == 2 || i == 4;
            // The payload follows the 16-byte nonce; blobs without a payload file hold zeros
            // there.
            EXPECT_EQ(slice(r.plain, 16, 16 + (i == 0 ? bl30 : kPayload[i])),
                      given ? payloadOf(i, bl30) : Bytes(i == 0 ? bl30 : kPayload[i], 0));
            // Padding between the data block and the 4096-byte boundary is zero.
            EXPECT_EQ(slice(run.fip, l.offset[i] + l.dataSize[i], l.offset[i] + l.blobSize[i]),
                      Bytes(l.blobSize[i] - l.dataSize[i], 0));
            nonces.push_back(slice(run.fip, l.offset[i], l.offset[i] + 16));
            // Each separate blob file holds the whole padded blob and equals its slice of the FIP.
            if (isDouble(i)) {
                EXPECT_EQ(testsupport::readBytes(dir.file(std::string("blob-") + kLower[i])),
                          slice(run.fip, l.offset[i], l.offset[i] + l.blobSize[i]));
            }
        }
        for (size_t a = 0; a < nonces.size(); ++a) {
            EXPECT_NE(nonces[a], Bytes(16, 0));
            for (size_t b = a + 1; b < nonces.size(); ++b) EXPECT_NE(nonces[a], nonces[b]);
        }
    }
}

// Keys, EPK pairs and values of a fully signed and encrypted run under "rsa,none".
struct SignedInputs {
    TempDir dir;
    // Per expectedKey, the chipset root key feeds the dual blobs' ProtKeys and the device root key
    // feeds the rest.
    Bytes chipsetRoot = pattern(32, 70), deviceRoot = pattern(32, 71);
    std::array<Bytes, 6> epk;  // BL30 (device), BL40, BL31, BL32 (chipset), BL33, KRNL (device)
    std::string chipsetLvl3 = keyPath("test-rsa2048.pem"), deviceLvl3 = keyPath("test-rsa2048-b.pem");
    // The level-2 device key signs the header.
    std::string deviceLvl2 = keyPath("test-rsa4096.pem");
    std::vector<std::string> args;

    SignedInputs()
    {
        // Payloads for all five blobs.
        args = payloadArgs(dir, {0, 1, 2, 3, 4});
        args = cat(args, {"--infile-signkey-device-lvl2", deviceLvl2, "--infile-signkey-chipset-lvl2", chipsetLvl3,
                          "--infile-aes256-chipset-rootkey-1", dir.write("crk1", chipsetRoot),
                          "--infile-aes256-device-rootkey-1", dir.write("drk1", deviceRoot),
                          "--infile-epks-chipset-lvl2cert", dir.write("cs-l2-epk", pattern(64, 90)),
                          "--infile-epks-device-lvl2cert", dir.write("dv-l2-epk", pattern(64, 91)),
                          "--feature-enable-chipset-pubrsa-prot", "--feature-enable-device-lvlx-pubrsa-prot",
                          "--val-chipset-segid", "0x100000007", "--val-chipset-tee-vers", "5",
                          "--val-device-vendor-segid", "9", "--val-device-tee-vers", "3", "--val-device-ree-vers", "0x200000004",
                          "--infile-nonce-fip-header", dir.write("nonce-header", pattern(16, 60)),
                          "--infile-nonce-blob-bl30", dir.write("nonce-bl30", pattern(16, 61)),
                          "--infile-nonce-blob-bl40", dir.write("nonce-bl40", pattern(16, 62)),
                          // A payload ProtKey beside the root key is not used.
                          "--infile-aes256-bl40-payload", dir.write("pk-bl40", pattern(32, 63))});
        // Each lvl3 certificate gets a fixed EPK pair (seeds 100 to 105, in this order) and the
        // public key of the signer it certifies. The order is blob order with KRNL last, which
        // expectedKey relies on.
        const char* const certs[6] = {"bl30-device", "bl40-chipset", "bl31-chipset", "bl32-chipset", "bl33-device", "krnl-device"};
        for (size_t i = 0; i < 6; ++i) {
            epk[i] = pattern(64, static_cast<unsigned>(100 + i));
            args = cat(args, {std::string("--infile-epks-") + certs[i] + "-lvl3cert",
                              dir.write(std::string("epk-") + certs[i], epk[i]),
                              std::string("--infile-pubkey-") + certs[i] + "-lvl3cert",
                              // each certificate carries the key of the signer it certifies
                              keyPath(std::string_view(certs[i]).ends_with("device") ? "test-rsa2048-b-pub.pem"
                                                                                       : "test-rsa2048-pub.pem")});
        }
        // Chipset lvl3 signing keys go only to the dual blobs; the device lvl3 key goes to all
        // five.
        for (size_t i : {1, 2, 3})
            args = cat(args, {std::string("--infile-signkey-") + kLower[i] + "-chipset-lvl3", chipsetLvl3});
        for (size_t i = 0; i < kBlobs; ++i)
            args = cat(args, {std::string("--infile-signkey-") + kLower[i] + "-device-lvl3", deviceLvl3});
        // ProtKey outputs for all six names, including KRNL.
        for (const char* k : {"bl40", "bl31", "bl32", "bl30", "bl33", "krnl"})
            args = cat(args, {std::string("--outfile-protkey-") + k, dir.file(std::string("protkey-") + k)});
    }
    // For i = 1 this is blobKey(chipsetRoot, "BL40", epk[1]). KRNL at 5 is not dual, so it takes
    // the device root.
    Bytes expectedKey(size_t i) const  // 0..4 in blob order, 5 KRNL
    {
        const char* const names[6] = {"BL30", "BL40", "BL31", "BL32", "BL33", "KRNL"};
        return blobKey(isDouble(i) ? chipsetRoot : deviceRoot, names[i], epk[i]);
    }
};

TEST(CreateDeviceFIP, SignedAndEncryptedWithLadderProtKeys)
{
    SignedInputs in;
    const Outputs run = runOk(in.dir, in.args);
    // Default-constructed scheme, which these tests treat as "rsa,none" on both halves.
    const data::KRVScheme s;
    const Layout l = layoutOf(s, 0x10000);
    ASSERT_EQ(run.fip.size(), l.total);

    const auto h = checkHeader(run.header, s, {{privateRsaKey(in.deviceLvl2)}, {}, false});
    ASSERT_EQ(h.sets.size(), 1u);
    EXPECT_TRUE(h.sets[0].rsaChecked);
    // The header nonce is the one from nonce-header (seed 60).
    EXPECT_EQ(slice(run.header, 0, 16), pattern(16, 60));
    // Header control record: device vendor segid 9 and 4, the low word of the REE version
    // 0x200000004.
    EXPECT_EQ(slice(h.plain, h.offsets.sets[0].control, h.offsets.sets[0].control + 16), le32x4(9, 0xFFFFFFFF, 4, 0xFFFFFFFF));
    EXPECT_EQ(slice(run.fip, 0, kHeader), run.header);

    const char* const keyNames[6] = {"bl30", "bl40", "bl31", "bl32", "bl33", "krnl"};
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(keyNames[i]);
        const std::string path = in.dir.file(std::string("protkey-") + keyNames[i]);
        // Every written ProtKey, KRNL's included, equals the ladder key, and its file has mode
        // 0600.
        EXPECT_EQ(testsupport::readBytes(path), in.expectedKey(i));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    for (size_t i = 0; i < kBlobs; ++i) {
        SCOPED_TRACE(kNames[i]);
        Check c;
        // Each blob decrypts with its ladder key, so BL40's own payload ProtKey file (seed 63) is
        // not the key in use.
        c.protKey = in.expectedKey(i);
        c.sets = isDouble(i) ? std::vector<testsupport::SetKeys>{privateRsaKey(in.chipsetLvl3), privateRsaKey(in.deviceLvl3)}
                             : std::vector<testsupport::SetKeys>{privateRsaKey(in.deviceLvl3)};
        const auto r = checkBlob(run.fip, l, s, i, c);
        ASSERT_EQ(r.sets.size(), isDouble(i) ? 2u : 1u);
        for (const auto& set : r.sets) EXPECT_TRUE(set.rsaChecked);
        EXPECT_EQ(slice(r.plain, 16, 16 + kPayload[i]), payloadOf(i));
        // The payload is really encrypted; the trailer's DUID stays in clear.
        EXPECT_NE(slice(run.fip, l.offset[i] + 16, l.offset[i] + 80), slice(payloadOf(i), 0, 64));
        EXPECT_EQ(slice(run.fip, l.offset[i] + r.offsets.duid, l.offset[i] + r.offsets.duid + 16),
                  slice(sha256(duidLabel(kNames[i])), 0, 16));
        // Only BL30 and BL40 had nonce files, with seeds 61 and 62.
        if (i <= 1) {
            EXPECT_EQ(slice(r.plain, 0, 16), pattern(16, static_cast<unsigned>(61 + i)));
        }
        const auto& sets = r.offsets.sets;
        if (isDouble(i)) {
            // Dual blobs carry chipset segid 7 with TEE version 5, then device segid 9 with TEE
            // version 3.
            EXPECT_EQ(slice(r.plain, sets[0].control, sets[0].control + 16), le32x4(7, 0xFFFFFFFF, 5, 0xFFFFFFFF));
            EXPECT_EQ(slice(r.plain, sets[1].control, sets[1].control + 16), le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF));
        } else {
            // Single blobs carry the device segid with the REE version's 4, as the header does.
            EXPECT_EQ(slice(r.plain, sets[0].control, sets[0].control + 16), le32x4(9, 0xFFFFFFFF, 4, 0xFFFFFFFF));
        }
    }
}

TEST(CreateDeviceFIP, ProtKeysFromFilesAndRandomEPKPairs)
{
    TempDir dir;
    // Payload ProtKeys only: each blob is encrypted with its own file's key.
    std::vector<std::string> args = payloadArgs(dir, {0, 1, 2, 3, 4});
    std::array<Bytes, kBlobs> keys;
    for (size_t i = 0; i < kBlobs; ++i) {
        // Key seeds 30 to 34, one per blob, with no root keys given.
        keys[i] = pattern(32, static_cast<unsigned>(30 + i));
        args = cat(args, {std::string("--infile-aes256-") + kLower[i] + "-payload",
                          dir.write(std::string("key-") + kLower[i], keys[i])});
    }
    const Outputs run = runOk(dir, args);
    const Layout l = layoutOf(data::KRVScheme{}, 0x10000);
    for (size_t i = 0; i < kBlobs; ++i) {
        SCOPED_TRACE(kNames[i]);
        Check c;
        c.protKey = keys[i];
        const auto r = checkBlob(run.fip, l, data::KRVScheme{}, i, c);
        EXPECT_EQ(slice(r.plain, 16, 16 + kPayload[i]), payloadOf(i));
    }

    // With the root keys: an EPK file makes the ProtKey repeatable; without it the certificate's
    // random EPK pair makes it differ from run to run.
    const Bytes root = pattern(32, 5);
    const Bytes epk = pattern(64, 6);
    std::vector<Bytes> bl40, bl31;
    for (int n = 0; n < 2; ++n) {
        TempDir d;
        // Only BL31 gets an EPK file. BL40 is also derived from the chipset root but gets a random
        // EPK pair each run.
        runOk(d, {"--infile-aes256-chipset-rootkey-1", d.write("root", root),
                  "--infile-epks-bl31-chipset-lvl3cert", d.write("epk", epk),
                  "--outfile-protkey-bl40", d.file("k40"), "--outfile-protkey-bl31", d.file("k31")});
        bl40.push_back(testsupport::readBytes(d.file("k40")));
        bl31.push_back(testsupport::readBytes(d.file("k31")));
    }
    EXPECT_EQ(bl31[0], blobKey(root, "BL31", epk));
    EXPECT_EQ(bl31[0], bl31[1]);
    EXPECT_EQ(bl40[0].size(), 32u);
    EXPECT_NE(bl40[0], bl40[1]);
}

TEST(CreateDeviceFIP, MLDSASignatures)
{
    TempDir dir;
    // Two ML-DSA keys from different 32-byte seeds: lvl2 signs the header, and lvl3 signs the blob
    // sets.
    const auto lvl2 = testsupport::makeMLDSAKey(2, Bytes(32, 0x21));
    const auto lvl3 = testsupport::makeMLDSAKey(2, Bytes(32, 0x22));
    auto pem = [&](const std::string& name, const std::string& text) {
        return dir.write(name, Bytes(text.begin(), text.end()));
    };
    const std::string lvl2Key = pem("lvl2.pem", testsupport::privateKeyPem(lvl2));
    const std::string lvl3Key = pem("lvl3.pem", testsupport::privateKeyPem(lvl3));
    const std::string chipsetRsa = keyPath("test-rsa2048.pem");
    // Hybrid chipset half and ML-DSA-only device half. BL40's chipset set takes both an RSA and an
    // ML-DSA key; its device set and BL30's set take only ML-DSA.
    const Outputs run = runOk(dir, cat(payloadArgs(dir, {0, 1}),
                                   {"--chipset-authen-algorithm", "rsa,mldsa-draft1", "--device-authen-algorithm", "none,mldsa-draft1",
                                    "--infile-signkey-device-lvl2-pqc", lvl2Key,
                                    "--infile-signkey-bl40-chipset-lvl3", chipsetRsa, "--infile-signkey-bl40-chipset-lvl3-pqc", lvl3Key,
                                    "--infile-signkey-bl40-device-lvl3-pqc", lvl3Key, "--infile-signkey-bl30-device-lvl3-pqc", lvl3Key}));
    const data::KRVScheme s = schemePair("rsa,mldsa-draft1", "none,mldsa-draft1");
    const Layout l = layoutOf(s, 0x10000);
    ASSERT_EQ(run.fip.size(), l.total);

    // Verifier keys: pq2 and pq3 carry only ML-DSA public keys, and chipset adds lvl3's public key
    // to the RSA key.
    testsupport::SetKeys pq2, pq3, chipset = privateRsaKey(chipsetRsa);
    pq2.mldsaPublicKey = lvl2.publicKey;
    pq3.mldsaPublicKey = lvl3.publicKey;
    chipset.mldsaPublicKey = lvl3.publicKey;
    const auto h = checkHeader(run.header, s, {{pq2}, {}, false});
    ASSERT_EQ(h.sets.size(), 1u);
    EXPECT_TRUE(h.sets[0].pqcChecked);
    const auto bl30 = checkBlob(run.fip, l, s, 0, {{pq3}, {}, false});
    ASSERT_EQ(bl30.sets.size(), 1u);
    EXPECT_TRUE(bl30.sets[0].pqcChecked);
    const auto bl40 = checkBlob(run.fip, l, s, 1, {{chipset, pq3}, {}, false});
    ASSERT_EQ(bl40.sets.size(), 2u);
    EXPECT_TRUE(bl40.sets[0].rsaChecked && bl40.sets[0].pqcChecked && bl40.sets[1].pqcChecked);
    // The device half has no RSA area, so nothing RSA is checked in that set.
    EXPECT_FALSE(bl40.sets[1].rsaChecked);
    // A header signed with the wrong key does not pass.
    testsupport::VerifyInput wrong;
    wrong.sets = {pq3};
    EXPECT_FALSE(testsupport::verifyBlock(run.header, testsupport::BlockSpec::single(s.device, true, true), wrong).ok());
}

TEST(CreateDeviceFIP, TwoPartyBlobThroughReadyMadeBlob)
{
    TempDir dir;
    const std::string chipsetKey = keyPath("test-rsa2048.pem");
    const std::string deviceKey = keyPath("test-rsa2048-b.pem");
    const data::KRVScheme s;
    const Layout l = layoutOf(s, 0x10000);

    // First party: chipset signature; the device set keeps the partial states.
    TempDir one;
    // First party: only the BL40 payload and the chipset key, written out as a blob file.
    runOk(one, cat(payloadArgs(one, {1}), {"--infile-signkey-bl40-chipset-lvl3", chipsetKey, "--outfile-blob-bl40", one.file("blob")}));
    const Bytes first = testsupport::readBytes(one.file("blob"));
    // The blob file holds the padded blob: 0x19000 bytes under the default pair.
    ASSERT_EQ(first.size(), l.blobSize[1]);
    testsupport::VerifyInput in;
    in.sets = {privateRsaKey(chipsetKey)};
    in.duidLabel = duidLabel("BL40");
    in.expectPartialsInSecondSet = true;
    // No ProtKey was given, so the first blob is read in clear; the verifier checks the chipset
    // signature and the partial records.
    const auto r1 = testsupport::verifyBlock(first.data(), l.dataSize[1], blobSpec(s, 1), in);
    ASSERT_TRUE(r1.ok()) << r1.describe();

    // Second party: no payload, the device signer as a signing command, and a payload ProtKey.
    const std::string log = dir.file("signer.log");
    const Bytes key = pattern(32, 44);
    // Second party: the ready-made blob, a logging signing command for the device set, a payload
    // ProtKey, and the blob written out again.
    const Outputs run = runOk(dir, {"--infile-blob-bl40", one.file("blob"),
                                "--cmd-signpipe-bl40-device-lvl3", "echo run >> '" + log + "'; python3 '" + testsupport::exampleSignerPath() + "' '" + deviceKey + "'",
                                "--infile-aes256-bl40-payload", dir.write("key", key), "--outfile-blob-bl40", dir.file("blob")});
    const Bytes second = testsupport::readBytes(dir.file("blob"));
    // The written blob equals BL40's padded slice of the FIP.
    EXPECT_EQ(second, slice(run.fip, l.offset[1], l.offset[1] + l.blobSize[1]));
    const auto r2 = checkBlob(run.fip, l, s, 1, {{privateRsaKey(chipsetKey), privateRsaKey(deviceKey)}, key, false});
    ASSERT_EQ(r2.sets.size(), 2u);
    EXPECT_TRUE(r2.sets[0].rsaChecked && r2.sets[1].rsaChecked);
    // Nonce, payload and the first set come from the first party.
    EXPECT_EQ(slice(r2.plain, 0, r2.offsets.sets[1].control), slice(r1.plain, 0, r1.offsets.sets[1].control));
    EXPECT_EQ(slice(r2.plain, 16, 16 + kPayload[1]), payloadOf(1));
    const Bytes lines = testsupport::readBytes(log);
    // The command ran once, for BL40's device set only.
    EXPECT_EQ(std::string(lines.begin(), lines.end()), "run\n");
}

TEST(CreateDeviceFIP, NewPayloadOverAReadyMadeBlobOnlyWithTheChipsetSetSignedAgain)
{
    // The ready-made BL40 carries a chipset signature and partial states over the first party's
    // payload. A new payload leaves both stale unless this run signs the chipset set again.
    const std::string chipsetKey = keyPath("test-rsa2048.pem"), deviceKey = keyPath("test-rsa2048-b.pem");
    const data::KRVScheme s;
    const Layout l = layoutOf(s, 0x10000);
    TempDir one;
    runOk(one, cat(payloadArgs(one, {1}), {"--infile-signkey-bl40-chipset-lvl3", chipsetKey, "--outfile-blob-bl40", one.file("blob")}));
    const Bytes newPayload = pattern(kPayload[1], 77);
    ASSERT_NE(newPayload, payloadOf(1));

    struct Case {
        const char* name;
        bool chipsetSigner, deviceSigner;
    };
    const std::vector<Case> cases = {
        {"no signer", false, false},
        {"device signer only", false, true},
        {"chipset signer only", true, false},
        {"both signers", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Every case feeds the ready-made blob and the new payload; only the signers vary.
        std::vector<std::string> args = {"--infile-blob-bl40", one.file("blob"), "--infile-bl40-payload", dir.write("payload", newPayload)};
        if (c.chipsetSigner) args = cat(args, {"--infile-signkey-bl40-chipset-lvl3", chipsetKey});
        if (c.deviceSigner) args = cat(args, {"--infile-signkey-bl40-device-lvl3", deviceKey});
        // Without a chipset signer the run refuses and writes nothing, whether or not a device
        // signer is given.
        if (!c.chipsetSigner) {
            testsupport::expectFailure(cat({"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", dir.file("fip")}, args),
                                       {"header_layout: mini\nERROR: --infile-bl40-payload would replace the payload of --infile-blob-bl40, "
                                        "whose chipset signature set this run does not renew\n",
                                        ""});
            EXPECT_FALSE(testsupport::fileExists(dir.file("fip")));
            continue;
        }
        // The chipset set is signed over the new payload and the device set resumes fresh partial states.
        const Outputs run = runOk(dir, args);
        std::vector<testsupport::SetKeys> keys = {privateRsaKey(chipsetKey)};
        if (c.deviceSigner) keys.push_back(privateRsaKey(deviceKey));
        // Without a device signer, the device set must again hold partial records, now computed
        // over the new payload.
        const auto r = checkBlob(run.fip, l, s, 1, {keys, {}, !c.deviceSigner});
        ASSERT_EQ(r.sets.size(), 2u);
        EXPECT_TRUE(r.sets[0].rsaChecked);
        EXPECT_EQ(r.sets[1].rsaChecked, c.deviceSigner);
        EXPECT_EQ(slice(r.plain, 16, 16 + kPayload[1]), newPayload);
    }
}

TEST(CreateDeviceFIP, ReadyMadeBL40UnderEachDeviceHalfOfTheBlobInput)
{
    // The first party lays BL40 out under each device half and signs its chipset set; the second
    // takes it in under each device half of its own and signs the device set from the partial
    // states. Taken: the equal halves, and a hybrid input into "rsa,none" (its RSA area lies alike).
    const std::string chipsetKey = keyPath("test-rsa2048.pem"), deviceKey = keyPath("test-rsa2048-b.pem");
    const auto pq = testsupport::makeMLDSAKey(2, Bytes(32, 0x23));
    testsupport::ToolRun first;
    const std::string pqKey = first.writeText("device-lvl3.pem", testsupport::privateKeyPem(pq));
    // BL40 is written under each device half with its chipset set signed, one file per half named
    // after it. The chipset half stays at its default.
    for (const char* half : testsupport::kSchemes) {
        runOk(first.dir(), cat(payloadArgs(first.dir(), {1}), {"--device-authen-algorithm", half, "--infile-signkey-bl40-chipset-lvl3",
                                                              chipsetKey, "--outfile-blob-bl40", first.file(std::string("bl40-") + half)}));
    }

    const std::string mini = "header_layout: mini\n";
    // An input laid out smaller than the run's blob is refused by its size before its areas are compared.
    const testsupport::Failure smaller{
        mini, "ERROR: Blob BL40 (102400 bytes under --blobin-device-authen-algorithm) is smaller than the blob of this run (106496 bytes)\n"};
    // Builds the refusal text for an input whose named area, in the run's device half, lies
    // elsewhere or holds a different record.
    const auto misfit = [&](const std::string& blobIn, const std::string& run, const std::string& area) {
        return testsupport::Failure{mini + "ERROR: --infile-blob-bl40 laid out under --blobin-device-authen-algorithm " + blobIn +
                                        " does not fit this run's --device-authen-algorithm " + run + ": " + area +
                                        " lies elsewhere or holds another record\n",
                                    ""};
    };
    const std::string rsaArea = "the device set's RSA area (SHA-256 partial state)";
    const std::string pqcArea = "the device set's ML-DSA area (SHA3-512 partial state)";
    struct Case {
        std::string blobIn, run;
        std::optional<testsupport::Failure> refusal;  // none: taken
    };
    // Taken: equal halves, and hybrid into RSA-only. Refused by size: RSA-only into an ML-DSA
    // half. Refused by area: hybrid into ML-DSA-only, and ML-DSA-only into either half with RSA.
    const std::vector<Case> cases = {
        {"rsa,none", "rsa,none", {}},
        {"rsa,none", "rsa,mldsa-draft1", smaller},
        {"rsa,none", "none,mldsa-draft1", smaller},
        {"rsa,mldsa-draft1", "rsa,none", {}},
        {"rsa,mldsa-draft1", "rsa,mldsa-draft1", {}},
        {"rsa,mldsa-draft1", "none,mldsa-draft1", misfit("rsa,mldsa-draft1", "none,mldsa-draft1", pqcArea)},
        {"none,mldsa-draft1", "rsa,none", misfit("none,mldsa-draft1", "rsa,none", rsaArea)},
        {"none,mldsa-draft1", "rsa,mldsa-draft1", misfit("none,mldsa-draft1", "rsa,mldsa-draft1", rsaArea)},
        {"none,mldsa-draft1", "none,mldsa-draft1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blobIn + " -> " + c.run);
        TempDir dir;
        // The chipset half is fixed at "rsa,none"; only the device half changes.
        const data::KRVScheme s = schemePair("rsa,none", c.run);
        std::vector<std::string> args = {"--blobin-device-authen-algorithm", c.blobIn, "--device-authen-algorithm", c.run,
                                         "--infile-blob-bl40", first.file("bl40-" + c.blobIn)};
        // One device signer for each kind of area the run's device half has.
        if (s.device.hasClassic()) args = cat(args, {"--infile-signkey-bl40-device-lvl3", deviceKey});
        if (s.device.hasPQC()) args = cat(args, {"--infile-signkey-bl40-device-lvl3-pqc", pqKey});
        if (c.refusal) {
            testsupport::expectFailure(cat({"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", dir.file("fip")}, args),
                                       *c.refusal);
            EXPECT_FALSE(testsupport::fileExists(dir.file("fip")));
            continue;
        }
        const Outputs run = runOk(dir, args);
        const Layout l = layoutOf(s, 0x10000);
        ASSERT_EQ(run.fip.size(), l.total);
        testsupport::SetKeys device;
        if (s.device.hasClassic()) device = privateRsaKey(deviceKey);
        if (s.device.hasPQC()) device.mldsaPublicKey = pq.publicKey;
        const auto r = checkBlob(run.fip, l, s, 1, {{privateRsaKey(chipsetKey), device}, {}, false});
        ASSERT_EQ(r.sets.size(), 2u);
        EXPECT_TRUE(r.sets[0].rsaChecked);
        EXPECT_EQ(r.sets[1].rsaChecked, s.device.hasClassic());
        EXPECT_EQ(r.sets[1].pqcChecked, s.device.hasPQC());
        EXPECT_EQ(slice(r.plain, 16, 16 + kPayload[1]), payloadOf(1));
        // Nothing of the input beyond the run's block is carried over.
        EXPECT_EQ(slice(run.fip, l.offset[1] + l.dataSize[1], l.offset[1] + l.blobSize[1]), Bytes(l.blobSize[1] - l.dataSize[1], 0));
    }
}

TEST(CreateDeviceFIP, DeviceLevel2SignerFromCommandOrKeyFile)
{
    const std::string key = keyPath("test-rsa2048-b.pem");
    struct Case {
        const char* name;
        bool keyFile;
        const char* log;
    };
    // The key file, given after the command, takes its place. The command never runs, so its log
    // stays empty or absent.
    for (const Case& c : {Case{"signing command", false, "run\n"}, Case{"key file replaces the command", true, ""}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string log = dir.file("log");
        std::vector<std::string> args = {"--cmd-signpipe-device-lvl2", "echo run >> '" + log + "'; python3 '" + testsupport::exampleSignerPath() + "' '" + key + "'"};
        if (c.keyFile) args = cat(args, {"--infile-signkey-device-lvl2", key});
        const Outputs run = runOk(dir, args);
        const auto h = checkHeader(run.header, data::KRVScheme{}, {{privateRsaKey(key)}, {}, false});
        ASSERT_EQ(h.sets.size(), 1u);
        EXPECT_TRUE(h.sets[0].rsaChecked);
        // The log file exists only if the command ran.
        const Bytes lines = testsupport::fileExists(log) ? testsupport::readBytes(log) : Bytes{};
        EXPECT_EQ(std::string(lines.begin(), lines.end()), c.log);
    }
}

TEST(CreateDeviceFIP, HeaderTemplates)
{
    const Layout l = layoutOf(data::KRVScheme{}, 0x10000);
    TempDir a;
    // A default unsigned run whose header serves as the template.
    const Outputs first = runOk(a, {});

    // A device template is what the outputs carry, byte for byte.
    TempDir b;
    const Outputs second = runOk(b, {"--infile-template-device-fip-header", a.file("header")});
    EXPECT_EQ(second.header, first.header);
    EXPECT_EQ(slice(second.fip, 0, kHeader), first.header);
    // So is one written under a chipset half with ML-DSA, whose larger blobs the entries follow.
    const std::vector<std::string> pq = {"--chipset-authen-algorithm", "rsa,mldsa-draft1"};
    TempDir a2, b2;
    const Outputs firstPq = runOk(a2, pq);
    const Outputs secondPq = runOk(b2, cat(pq, {"--infile-template-device-fip-header", a2.file("header")}));
    EXPECT_EQ(secondPq.header, firstPq.header);
    // BL40's entry size field sits at 32 + 40 + 24 = 96. Under the hybrid chipset half its block
    // is 0x19690 bytes, against 0x18470 under "rsa,none".
    EXPECT_EQ(le64(firstPq.header, 32 + 40 + 24), 0x19690u);  // the BL40 entry's size

    // A chipset template (a header this tool wrote, its padding and signature areas marked and its
    // checksum renewed): entries, nonce, trailer and checksum are rewritten, the rest stays.
    TempDir c;
    const Bytes nonce = pattern(16, 3);
    const auto h = checkHeader(first.header, data::KRVScheme{}, {});
    const auto& set = h.offsets.sets[0];
    Bytes marked = first.header;
    // Byte 240 = 32 + 5 * 40 is where the table of contents ends; from there to the end marker,
    // the padding is filled with 0xAB.
    std::fill(marked.begin() + 240, marked.begin() + static_cast<long>(h.offsets.endMarker), 0xAB);
    // The device set's RSA area is marked as well.
    std::fill(marked.begin() + static_cast<long>(set.rsa), marked.begin() + static_cast<long>(set.end), 0xAB);
    // Renews the checksum over all but the last 32 bytes, so the marked template still passes its
    // checksum.
    const Bytes markedSum = sha256(Bytes(marked.begin(), marked.end() - 32));
    std::copy(markedSum.begin(), markedSum.end(), marked.end() - 32);
    const Outputs third = runOk(c, {"--infile-template-chipset-fip-header", c.write("t", marked),
                                "--infile-nonce-fip-header", c.write("n", nonce)});
    // No signer was given, so the header verifies without keys.
    checkHeader(third.header, data::KRVScheme{}, {});
    EXPECT_EQ(slice(third.header, 0, 16), nonce);
    for (size_t i = 0; i < kBlobs; ++i) {
        EXPECT_EQ(le64(third.header, 32 + 40 * i + 16), l.offset[i]);
        EXPECT_EQ(le64(third.header, 32 + 40 * i + 24), l.dataSize[i]);
    }
    // The marked padding and RSA area come through as 0xAB, while the control record holds the
    // default.
    EXPECT_EQ(slice(third.header, 240, h.offsets.endMarker), Bytes(h.offsets.endMarker - 240, 0xAB));
    EXPECT_EQ(slice(third.header, set.control, set.control + 16), kDefaultControl);
    EXPECT_EQ(slice(third.header, set.rsa, set.end), Bytes(set.end - set.rsa, 0xAB));
    EXPECT_EQ(slice(third.fip, 0, kHeader), third.header);
}

TEST(CreateDeviceFIP, ErrorsEndTheRunWithoutOutput)
{
    TempDir dir;
    const std::string fip = dir.file("fip");
    const std::string pk = dir.file("pk");
    const std::string mini = "header_layout: mini\n";
    const std::string rsa = keyPath("test-rsa2048.pem");
    const std::string key32 = dir.write("key32", Bytes(32, 7));
    // A 0x10000-byte BL30 file, used for a run sized 0x16000.
    const std::string short30 = dir.write("bl30", Bytes(0x10000, 1));
    // BL40 one byte short of 0x18000 (98304).
    const std::string short40 = dir.write("bl40", Bytes(0x18000 - 1, 1));
    const std::string nonce15 = dir.write("nonce15", Bytes(15, 1));
    const std::string epk63 = dir.write("epk63", Bytes(63, 1));
    // 0x19000 - 1 = 102399 bytes against the 102400 required; blobRsa is exactly 102400.
    const std::string blob = dir.write("blob", Bytes(0x19000 - 1, 0));
    const std::string blobRsa = dir.write("blob-rsa", Bytes(0x19000, 0));

    // A header template whose BL30 entry has another size.
    TempDir t;
    runOk(t, {});
    Bytes header = testsupport::readBytes(t.file("header"));
    // Byte 56 = 32 + 24 is the low byte of BL30's entry size; flipping bit 0x10 changes that size.
    header[32 + 24] ^= 0x10;
    const Bytes sum = sha256(Bytes(header.begin(), header.end() - 32));  // the header stays sound
    std::copy(sum.begin(), sum.end(), header.end() - 32);
    const std::string badTemplate = dir.write("template", header);
    // A sound header written under "rsa,none" on both chains: its table of contents points at the
    // blobs of that pair, which are smaller than those of a run whose chipset half adds ML-DSA.
    const std::string rsaTemplate = t.file("header");
    // A ready-made BL40 under ML-DSA on both chains whose SHA3-512 record (in the device set's ML-DSA
    // area) no longer resumes the hash of its bytes, its checksum renewed: its SHA-256 record holds.
    const std::vector<std::string> pq = {"--chipset-authen-algorithm", "rsa,mldsa-draft1", "--device-authen-algorithm",
                                         "rsa,mldsa-draft1"};
    TempDir first;
    testsupport::expectSuccess(cat(cat({"create-device-fip", "--header-layout", "mini"}, pq),
                                   {"--infile-signkey-bl40-chipset-lvl3", rsa, "--outfile-blob-bl40", first.file("bl40")}),
                               mini);
    Bytes pqBlob = testsupport::readBytes(first.file("bl40"));
    const auto pqSpec = testsupport::BlockSpec::dual(schemePair("rsa,mldsa-draft1", "rsa,mldsa-draft1"), true, true);
    // Offsets of BL40's block under ML-DSA on both halves, sized from its 0x18000 payload.
    const auto pqBlock = testsupport::blockOffsets(pqSpec, testsupport::blockSize(pqSpec, 0x18000));
    pqBlob[pqBlock.sets[1].pqc + 16] ^= 0x01;  // the first sponge word
    // Renews the checksum after the flip, so that only the SHA3-512 record disagrees with the
    // bytes.
    const Bytes pqSum = sha256(pqBlob.data(), pqBlock.checksum);
    std::copy(pqSum.begin(), pqSum.end(), pqBlob.begin() + static_cast<long>(pqBlock.checksum));
    const std::string staleSha3 = dir.write("stale-sha3", pqBlob);

    // Each case holds its options plus the expected out and err texts.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    };
    // The three compact cases fix the order of checks. Unequal REE and TEE versions fail before
    // the short BL40 file is read; with equal versions the inputs are read first and the size
    // error shows; with sound inputs the compact layout itself is refused.
    const std::vector<Case> cases = {
        {"no header layout", {"--outfile-device-fip", fip}, "ERROR: need to select header-layout\n", ""},
        {"BL30 size 4096", {"--header-layout", "mini", "--size-payload-bl30", "4096", "--outfile-device-fip", fip},
         mini, "ERROR: invalid BL30 payload size: 4096\n"},
        {"layout Mini", {"--header-layout", "Mini", "--outfile-device-fip", fip},
         "header_layout: Mini\n", "ERROR: unsupported Device FIP Header layout: Mini\n\n"},
        {"compact with different versions, before any input", {"--header-layout", "compact", "--val-device-ree-vers", "1",
          "--infile-bl40-payload", short40, "--outfile-device-fip", fip},
         "header_layout: compact\n", "ERROR: compact Device FIP Header: val-device-ree-vers and val-device-tee-vers must be the same\n"},
        {"compact reads the inputs first", {"--header-layout", "compact", "--infile-bl40-payload", short40, "--outfile-device-fip", fip},
         "header_layout: compact\nERROR: size of BL40 file must be 98304\n", ""},
        {"compact", {"--header-layout", "compact", "--val-device-ree-vers", "2", "--val-device-tee-vers", "2", "--outfile-device-fip", fip},
         "header_layout: compact\n", "ERROR: Device FIP Header layout 'compact' is disabled temporarily\n\n"},
        {"full", {"--header-layout", "full", "--outfile-device-fip", fip},
         "header_layout: full\n", "ERROR: Device FIP Header layout 'full' is disabled temporarily\n\n"},
        {"unknown algorithm", {"--header-layout", "mini", "--device-authen-algorithm", "rsa,foo", "--outfile-device-fip", fip},
         mini, "ERROR: unknown device-authen-algorithm 'rsa,foo'\n\n"},
        {"BL30 file of 0x10000 bytes for 0x16000", {"--header-layout", "mini", "--size-payload-bl30", "0x16000",
          "--infile-bl30-payload", short30, "--outfile-device-fip", fip},
         mini + "ERROR: size of BL30 file must be 90112\n", ""},
        {"missing payload", {"--header-layout", "mini", "--infile-bl33-payload", dir.file("nope"), "--outfile-device-fip", fip},
         mini + "ERROR: cannot open BL33 file '" + dir.file("nope") + "' for reading\n", ""},
        {"short EPK file", {"--header-layout", "mini", "--infile-epks-bl40-chipset-lvl3cert", epk63, "--outfile-device-fip", fip},
         mini + "ERROR: size of BL40 CHIPSET LVL3CERT EPKS file must be 64\n", ""},
        {"short nonce", {"--header-layout", "mini", "--infile-nonce-fip-header", nonce15, "--outfile-device-fip", fip},
         mini + "ERROR: size of fip_header file must be 16\n", ""},
        {"chipset key protection without root key", {"--header-layout", "mini", "--feature-enable-chipset-pubrsa-prot", "--outfile-device-fip", fip},
         mini, "ERROR: No Chipset ROOT Key (1)\n"},
        {"device key protection without root key", {"--header-layout", "mini", "--feature-enable-device-lvlx-pubrsa-prot", "--outfile-device-fip", fip},
         mini, "ERROR: No Device ROOT Key (1)\n"},
        {"key protection without level-2 EPK pair", {"--header-layout", "mini", "--feature-enable-device-lvlx-pubrsa-prot",
          "--infile-aes256-device-rootkey-1", key32, "--outfile-device-fip", fip},
         mini, "ERROR: EPK: null pointer\n"},
        {"device template with another BL30 size", {"--header-layout", "mini", "--infile-template-device-fip-header", badTemplate,
          "--outfile-device-fip", fip},
         mini, "ERROR: inconsistent size of BLOB BL30\n\n"},
        {"device template laid out under another chipset pair", {"--header-layout", "mini", "--chipset-authen-algorithm",
          "rsa,mldsa-draft1", "--infile-template-device-fip-header", rsaTemplate, "--outfile-device-fip", fip},
         mini + "ERROR: --infile-template-device-fip-header '" + rsaTemplate + "': the table-of-contents entry bl40 (offset "
                "0x13000, size 0x18470) does not match this run's BL40 blob (offset 0x13000, size 0x19690)\n", ""},
        {"ready-made blob whose SHA3-512 record is stale", cat(cat({"--header-layout", "mini"}, pq),
          {"--infile-blob-bl40", staleSha3, "--infile-signkey-bl40-device-lvl3", rsa, "--outfile-device-fip", fip}),
         mini + "ERROR: --infile-blob-bl40 '" + staleSha3 +
             "': the partial hash records of the data block do not match its bytes\n",
         ""},
        {"device signer without partial states", {"--header-layout", "mini", "--infile-signkey-bl40-device-lvl3", rsa, "--outfile-device-fip", fip},
         mini, "ERROR: invalid SHA256 partial result\n"},
        {"short ready-made blob", {"--header-layout", "mini", "--infile-blob-bl40", blob, "--outfile-device-fip", fip},
         mini + "ERROR: size of Blob BL40 file must be 102400\n", ""},
        {"ready-made blob of another size than the blob-input scheme gives",
         {"--header-layout", "mini", "--infile-blob-bl40", blob, "--blobin-device-authen-algorithm", "rsa,mldsa-draft1",
          "--outfile-device-fip", fip},
         mini + "ERROR: size of Blob BL40 file must be 106496 under --blobin-device-authen-algorithm rsa,mldsa-draft1\n", ""},
        {"ready-made blob smaller than the run's blob", {"--header-layout", "mini", "--device-authen-algorithm", "rsa,mldsa-draft1",
          "--blobin-device-authen-algorithm", "rsa,none", "--infile-blob-bl40", blobRsa, "--outfile-device-fip", fip},
         mini, "ERROR: Blob BL40 (102400 bytes under --blobin-device-authen-algorithm) is smaller than the blob of this run (106496 bytes)\n"},
        {"ProtKey from a file is not written", {"--header-layout", "mini", "--infile-aes256-bl40-payload", key32,
          "--outfile-protkey-bl40", pk, "--outfile-device-fip", fip},
         mini, "ERROR: protkey does not exist (for storing to " + pk + ")\n"},
        {"KRNL ProtKey without device root key", {"--header-layout", "mini", "--infile-aes256-chipset-rootkey-1", key32,
          "--outfile-protkey-krnl", pk, "--outfile-device-fip", fip},
         mini, "ERROR: protkey does not exist (for storing to " + pk + ")\n"},
        {"unwritable output", {"--header-layout", "mini", "--outfile-device-fip-header", dir.file("no/dir/h")},
         mini + "ERROR: cannot open Device FIP Header file '" + dir.file("no/dir/h") + "' for writing\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::expectFailure(cat({"create-device-fip"}, c.args), {c.out, c.err});
        // No failing case may leave the FIP or a ProtKey file behind.
        EXPECT_FALSE(testsupport::fileExists(fip));
        EXPECT_FALSE(testsupport::fileExists(pk));
    }
}

}  // namespace

TEST(CreateDeviceFIP, DeviceRootKeyOneOverridesTheBL30AndBL33ProtKeyFiles)
{
    // A ProtKey file given for BL30 or BL33 beside device root key 1: the key derived from the root
    // key encrypts the blob (and is the one written out), not the file's key.
    SignedInputs in;
    // A 32-byte key from seed 64. The ASSERT below confirms it differs from the ladder key, so the
    // test can tell which key encrypted the blob.
    const Bytes fileKey = pattern(32, 64);
    const std::vector<std::string> args =
        cat(in.args, {"--infile-aes256-bl30-payload", in.dir.write("pk-bl30", fileKey),
                      "--infile-aes256-bl33-payload", in.dir.write("pk-bl33", fileKey)});
    const Outputs run = runOk(in.dir, args);
    const data::KRVScheme s;
    const Layout l = layoutOf(s, 0x10000);
    // BL30 and BL33 are the single blobs whose ProtKeys come from the device root key.
    for (size_t i : {size_t{0}, size_t{4}}) {
        SCOPED_TRACE(kNames[i]);
        ASSERT_NE(in.expectedKey(i), fileKey);
        EXPECT_EQ(testsupport::readBytes(in.dir.file(std::string("protkey-") + (i == 0 ? "bl30" : "bl33"))), in.expectedKey(i));
        Check c;
        c.protKey = in.expectedKey(i);
        // A single blob has only the device set, signed by the device lvl3 key.
        c.sets = {privateRsaKey(in.deviceLvl3)};
        const auto r = checkBlob(run.fip, l, s, i, c);
        EXPECT_EQ(slice(r.plain, 16, 16 + kPayload[i]), payloadOf(i));
    }
}
