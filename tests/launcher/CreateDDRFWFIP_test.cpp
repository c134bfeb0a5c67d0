// create-ddrfw-fip from end to end through the built binary: the FIP layout, both signature
// chains, encryption, the two-run flow over a template, and the run's error outcomes.
#include <gtest/gtest.h>

#include <mbedtls/aes.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/BlockVerifier.h"
#include "support/Run.h"
#include "support/ToolRun.h"

namespace {

using testsupport::TempDir;
using testsupport::le32x4;
using testsupport::cat;
using testsupport::keyPath;
using testsupport::Bytes;
using testsupport::sha256;
using testsupport::slice;
using testsupport::pattern;

// Each of the six DDR firmware types owns one 0xA000-byte (40960) slot, with slot i starting at i
// * kSlot. Six slots end at 0x3C000, so the last 0x4000 bytes of the 0x40000-byte FIP (kFip,
// 262144, the size the short-template error names) are zero.
constexpr size_t kSlot = 0xA000;
// Firmware payload size: 0x9000 = 36864 bytes, the exact size the short-firmware error demands.
constexpr size_t kFirmware = 0x9000;
constexpr size_t kFip = 0x40000;
// Offsets inside a slot.
constexpr size_t kPayload = 0x10;
// The payload runs from 0x10 to 0x9010, so 0x190 (400) zero bytes lie between it and this 16-byte
// end marker.
constexpr size_t kEndMarker = 0x91A0;
constexpr size_t kDuid = 0x91B0;
constexpr size_t kChipsetCtl = 0x91C0;
// Each signature set is a 16-byte control record followed by a 512-byte RSA area: chipset 0x91D0
// to 0x93D0, device 0x93E0 to 0x95E0.
constexpr size_t kChipsetRsa = 0x91D0;
constexpr size_t kDeviceCtl = 0x93D0;
constexpr size_t kDeviceRsa = 0x93E0;
// A 32-byte SHA-256 checksum ends the block at kBlockEnd (0x9600); the remaining 0xA00 bytes of
// the slot stay zero.
constexpr size_t kChecksum = 0x95E0;
constexpr size_t kBlockEnd = 0x9600;

// Both tables are indexed by slot: kTypeNames[i] names slot i in DUID labels and traces, and
// kSuffixes[i] forms its option and file names, so the two must keep the same order.
const std::array<const char*, 6> kTypeNames = {"DDR3 1D", "DDR4 1D", "DDR4 2D", "LPDDR3 1D", "LPDDR4 1D", "LPDDR4 2D"};
const std::array<const char*, 6> kSuffixes = {"ddr3-1d", "ddr4-1d", "ddr4-2d", "lpddr3-1d", "lpddr4-1d", "lpddr4-2d"};

// The block of slot i through the independent block verifier: checksum, decryption with the
// slot's ProtKey, DUID, and each signature set that a key is given for (or, for the device set,
// the embedded partial record of the chipset set, when `partials`).
struct BlockCheck {
    // Paths of the private keys for the chipset and device sets. An empty path means that set's
    // signature is not checked.
    std::string chipsetKey, deviceKey;
    // When set, the slot is treated as encrypted and decrypted with this ProtKey before its
    // contents are checked; null means the slot is read in clear.
    const Bytes* protKey = nullptr;
    // When true, the device set is expected to hold the partial hash record that a later device
    // signer resumes from, not a signature.
    bool partials = false;
};

// Runs the verifier over the first kBlockEnd bytes of slot i under the dual-set scheme. It also
// pins the checksum offset and the end of encryption, and returns the report, whose plain field is
// the decrypted block.
testsupport::BlockReport checkBlock(const Bytes& fip, size_t i, const BlockCheck& c)
{
    testsupport::VerifyInput in;
    in.sets = {testsupport::privateRsaKey(c.chipsetKey), testsupport::privateRsaKey(c.deviceKey)};
    if (c.protKey != nullptr) in.protKey = *c.protKey;
    in.duidLabel = std::string("DUID/BLOB: CHIPSET DDR FIRMWARE - ") + kTypeNames[i];
    in.expectPartialsInSecondSet = c.partials;
    // Slot i starts at i * 0xA000 in the FIP, e.g. slot 2 at 0x14000.
    auto r = testsupport::verifyBlock(fip.data() + i * kSlot, kBlockEnd,
                                      testsupport::BlockSpec::dual(data::KRVScheme{}, true, true), in);
    EXPECT_TRUE(r.ok()) << kTypeNames[i] << ": " << r.describe();
    EXPECT_EQ(r.offsets.checksum, kChecksum);
    // Encryption stopping at kDuid (0x91B0) keeps the DUID, both signature sets and the checksum
    // in clear.
    EXPECT_EQ(r.offsets.encryptedLength, kDuid);
    // The per-set checks need both set reports; a verifier that found fewer has already failed the
    // r.ok() expectation.
    if (r.sets.size() == 2) {
        // A set counts as RSA-checked only when its key was given. A device set holding partial
        // records carries a hash state instead of a signature, so it is never RSA-checked.
        EXPECT_EQ(r.sets[0].rsaChecked, !c.chipsetKey.empty());
        EXPECT_EQ(r.sets[1].rsaChecked, !c.deviceKey.empty() && !c.partials);
    }
    return r;
}

// True when the block verifies with the keys of the two sets as given.
bool checkBlockQuietly(const Bytes& fip, size_t i, const std::string& chipsetKey, const std::string& deviceKey,
                       const Bytes* protKey)
{
    // Same verification as checkBlock but with no expectations, so a caller can assert that
    // swapped keys fail without that failure itself being reported.
    testsupport::VerifyInput in;
    in.sets = {testsupport::privateRsaKey(chipsetKey), testsupport::privateRsaKey(deviceKey)};
    if (protKey != nullptr) in.protKey = *protKey;
    return testsupport::verifyBlock(fip.data() + i * kSlot, kBlockEnd,
                                    testsupport::BlockSpec::dual(data::KRVScheme{}, true, true), in)
        .ok();
}

// What every slot holds whatever the keys: payload, end marker, DUID, zero fill, checksum.
void expectSlotFrame(const Bytes& fip, const Bytes& plain, size_t i, const Bytes* firmware)
{
    SCOPED_TRACE(kTypeNames[i]);
    // Types given no firmware file get an all-zero payload.
    EXPECT_EQ(slice(plain, kPayload, kPayload + kFirmware), firmware ? *firmware : Bytes(kFirmware, 0));
    EXPECT_EQ(slice(plain, kPayload + kFirmware, kEndMarker), Bytes(kEndMarker - kPayload - kFirmware, 0));
    EXPECT_EQ(std::string(plain.begin() + kEndMarker, plain.begin() + kDuid), "DBLK_PAYLOAD_END");
    const std::string label = std::string("DUID/BLOB: CHIPSET DDR FIRMWARE - ") + kTypeNames[i];
    // The DUID is the first 16 bytes of the SHA-256 of the label; for slot 0 the label ends in
    // "DDR3 1D".
    EXPECT_EQ(slice(plain, kDuid, kDuid + 16),
              slice(sha256(reinterpret_cast<const unsigned char*>(label.data()), label.size()), 0, 16));
    // The checksum covers the bytes as written (ciphertext where encrypted).
    const unsigned char* slot = fip.data() + i * kSlot;
    // Read from fip rather than plain: the SHA-256 of slot bytes 0 to kChecksum is stored in the
    // 32 bytes up to kBlockEnd.
    EXPECT_EQ(Bytes(slot + kChecksum, slot + kBlockEnd), sha256(slot, kChecksum));
    // The 0xA00 bytes from kBlockEnd to the end of the slot are zero.
    EXPECT_EQ(Bytes(slot + kBlockEnd, slot + kSlot), Bytes(kSlot - kBlockEnd, 0));
}

// Writes six firmware, ProtKey and nonce files into one temporary directory, using seeds i+1, i+40
// and i+80. It keeps their bytes so tests can compare the FIP against them.
struct Inputs {
    TempDir dir;
    std::array<Bytes, 6> firmware, keys, nonces;
    Inputs()
    {
        for (size_t i = 0; i < 6; ++i) {
            firmware[i] = pattern(kFirmware, static_cast<unsigned>(i + 1));
            keys[i] = pattern(32, static_cast<unsigned>(i + 40));
            nonces[i] = pattern(16, static_cast<unsigned>(i + 80));
            testsupport::writeBytes(fw(i), firmware[i]);
            testsupport::writeBytes(key(i), keys[i]);
            testsupport::writeBytes(nonce(i), nonces[i]);
        }
    }
    // File names come from kSuffixes; for example, slot 4 gives fw-lpddr4-1d.
    std::string fw(size_t i) const { return dir.file(std::string("fw-") + kSuffixes[i]); }
    std::string key(size_t i) const { return dir.file(std::string("key-") + kSuffixes[i]); }
    std::string nonce(size_t i) const { return dir.file(std::string("nonce-") + kSuffixes[i]); }
    // Builds --infile-ddrfw-<suffix> pairs for the chosen slots only; {1, 4} gives the DDR4 1D and
    // LPDDR4 1D options.
    std::vector<std::string> firmwareArgs(std::initializer_list<size_t> types) const
    {
        std::vector<std::string> a;
        for (size_t i : types) a.insert(a.end(), {std::string("--infile-ddrfw-") + kSuffixes[i], fw(i)});
        return a;
    }
    // Each chosen slot gets both an AES-256 ProtKey option and a nonce option; slots left out stay
    // unencrypted.
    std::vector<std::string> keyAndNonceArgs(std::initializer_list<size_t> types) const
    {
        std::vector<std::string> a;
        for (size_t i : types) {
            a.insert(a.end(), {std::string("--infile-aes256-ddrfw-") + kSuffixes[i], key(i)});
            a.insert(a.end(), {std::string("--infile-nonce-ddrfw-") + kSuffixes[i], nonce(i)});
        }
        return a;
    }
};

// Runs create-ddrfw-fip for the ardo family with the extra options and requires success with the
// family echo as output. It then returns the written FIP after checking that it is 0x40000 bytes.
Bytes runOk(const std::vector<std::string>& extra, const std::string& out)
{
    testsupport::expectSuccess(cat({"create-ddrfw-fip", "--krv-family", "ardo", "--outfile-ddrfw-fip", out}, extra),
                               "krv_family: ardo\n");
    Bytes fip = testsupport::readBytes(out);
    EXPECT_EQ(fip.size(), kFip);
    return fip;
}

TEST(CreateDDRFWFIP, LayoutWithoutKeys)
{
    Inputs in;
    // Only DDR4 1D and LPDDR4 1D get firmware; no keys, nonces or signers are given.
    const Bytes fip = runOk(in.firmwareArgs({1, 4}), in.dir.file("fip"));
    ASSERT_EQ(fip.size(), kFip);
    std::vector<Bytes> nonces;
    for (size_t i = 0; i < 6; ++i) {
        // No keys and no ProtKey, so the device set must carry partial records.
        const Bytes s = checkBlock(fip, i, {"", "", nullptr, true}).plain;
        expectSlotFrame(fip, s, i, (i == 1 || i == 4) ? &in.firmware[i] : nullptr);
        // Without a nonce file, each slot's first 16 bytes still hold a nonzero nonce, and the
        // loop below requires no two slots to share one.
        nonces.push_back(slice(s, 0, 16));
        EXPECT_NE(nonces.back(), Bytes(16, 0));
        // Default control record: zero in the first and third words, all ones in the second and
        // fourth.
        const Bytes defaults = le32x4(0, 0xFFFFFFFF, 0, 0xFFFFFFFF);
        EXPECT_EQ(slice(s, kChipsetCtl, kChipsetCtl + 16), defaults);
        EXPECT_EQ(slice(s, kDeviceCtl, kDeviceCtl + 16), defaults);
        // kChipsetRsa to kDeviceCtl is the 512-byte chipset RSA area. The device RSA area is not
        // compared, because it holds the partial records.
        EXPECT_EQ(slice(s, kChipsetRsa, kDeviceCtl), Bytes(512, 0));
    }
    for (size_t i = 0; i < 6; ++i)
        for (size_t j = i + 1; j < 6; ++j) EXPECT_NE(nonces[i], nonces[j]);
    // Everything past the sixth slot, 0x3C000 to 0x40000, is zero.
    EXPECT_EQ(slice(fip, 6 * kSlot, kFip), Bytes(kFip - 6 * kSlot, 0));
}

TEST(CreateDDRFWFIP, SignedAndEncrypted)
{
    Inputs in;
    // Values with bits above the low 32. The control records below hold only the low word:
    // 0x100000007 gives 7, 0x100000005 gives 5 and 0x200000003 gives 3, while the device segid 9
    // stays 9.
    const std::vector<std::string> values = {
        "--val-chipset-segid", "0x100000007", "--val-chipset-krv-vers", "0x100000005",
        "--val-device-krv-segid", "9", "--val-device-krv-vers", "0x200000003"};
    struct Case {
        const char* name;
        std::string chipsetKey, deviceKey;
        bool devicePipe;
    };
    // The second case both mixes key sizes and routes the device signature through a command.
    const std::vector<Case> cases = {
        {"2048-bit key files", keyPath("test-rsa2048.pem"), keyPath("test-rsa2048-b.pem"), false},
        {"4096-bit chipset key, device signing command", keyPath("test-rsa4096.pem"), keyPath("test-rsa2048-b.pem"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The device signing command runs the example signer under python3 with the device key
        // path, both single-quoted.
        const std::string device = c.devicePipe ? "python3 '" + testsupport::exampleSignerPath() + "' '" + c.deviceKey + "'" : c.deviceKey;
        std::vector<std::string> args = {"--infile-signkey-chipset-lvl1", c.chipsetKey,
                                         c.devicePipe ? "--cmd-signpipe-device-lvl1" : "--infile-signkey-device-lvl1", device};
        // ProtKeys and nonces for three types only: encrypted and clear slots side by side.
        args = cat(cat(cat(args, values), in.firmwareArgs({0, 1, 2, 3, 4, 5})), in.keyAndNonceArgs({0, 2, 5}));
        const Bytes fip = runOk(args, in.dir.file("fip"));
        ASSERT_EQ(fip.size(), kFip);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(kTypeNames[i]);
            // Only slots 0, 2 and 5 received ProtKey and nonce files.
            const bool encrypted = i == 0 || i == 2 || i == 5;
            const Bytes s = checkBlock(fip, i, {c.chipsetKey, c.deviceKey, encrypted ? &in.keys[i] : nullptr, false}).plain;
            expectSlotFrame(fip, s, i, &in.firmware[i]);
            if (encrypted) {
                // An encrypted slot's nonce is the one read from its nonce file.
                EXPECT_EQ(slice(s, 0, 16), in.nonces[i]);
                // The stored payload's first 64 bytes differ from the firmware, so the slot was
                // not written in clear.
                EXPECT_NE(slice(fip, i * kSlot + kPayload, i * kSlot + kPayload + 64), slice(in.firmware[i], 0, 64));
            }
            EXPECT_EQ(slice(s, kChipsetCtl, kChipsetCtl + 16), le32x4(7, 0xFFFFFFFF, 5, 0xFFFFFFFF));
            EXPECT_EQ(slice(s, kDeviceCtl, kDeviceCtl + 16), le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF));
            // The chipset key does not pass for the device signature: the two sets are really apart.
            EXPECT_FALSE(checkBlockQuietly(fip, i, c.deviceKey, c.chipsetKey, encrypted ? &in.keys[i] : nullptr));
        }
    }
}

TEST(CreateDDRFWFIP, TwoRunsOverATemplate)
{
    Inputs in;
    const std::string chipsetKey = keyPath("test-rsa2048.pem");
    const std::string deviceKey = keyPath("test-rsa2048-b.pem");
    const std::string fipA = in.dir.file("fip-a");
    // Run A signs only the chipset set and is given every firmware, ProtKey and nonce. Its device
    // sets are left with partial records for run B.
    const Bytes a = runOk(cat(cat({"--infile-signkey-chipset-lvl1", chipsetKey}, in.firmwareArgs({0, 1, 2, 3, 4, 5})),
                              in.keyAndNonceArgs({0, 1, 2, 3, 4, 5})),
                          fipA);
    ASSERT_EQ(a.size(), kFip);

    const std::string log = in.dir.file("signer.log");
    // Each time the signing command runs, it appends one "run" line to the log before signing.
    const std::string pipe = "echo run >> '" + log + "'; python3 '" + testsupport::exampleSignerPath() + "' '" + deviceKey + "'";
    struct Case {
        const char* name;
        std::vector<std::string> signer;
    };
    const std::vector<Case> cases = {
        {"device key file", {"--infile-signkey-device-lvl1", deviceKey}},
        {"device signing command", {"--cmd-signpipe-device-lvl1", pipe}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run B takes A as its template and adds only a device signer. No firmware or keys are
        // given, so A's ciphertext carries over, which is why checkBlock still decrypts with
        // in.keys.
        const Bytes b = runOk(cat({"--infile-template-ddrfw-fip", fipA}, c.signer), in.dir.file("fip-b"));
        ASSERT_EQ(b.size(), kFip);
        for (size_t i = 0; i < 6; ++i) {
            SCOPED_TRACE(kTypeNames[i]);
            const Bytes s = checkBlock(b, i, {chipsetKey, deviceKey, &in.keys[i], false}).plain;
            expectSlotFrame(b, s, i, &in.firmware[i]);
            // Only the device set and the checksum changed.
            Bytes before = slice(a, i * kSlot, (i + 1) * kSlot);
            Bytes after = slice(b, i * kSlot, (i + 1) * kSlot);
            // Zeroing kDeviceCtl to kBlockEnd masks the device control record, the device RSA area
            // and the checksum. The rest of each slot must match A byte for byte.
            std::fill(before.begin() + kDeviceCtl, before.begin() + kBlockEnd, 0);
            std::fill(after.begin() + kDeviceCtl, after.begin() + kBlockEnd, 0);
            EXPECT_EQ(before, after);
        }
        // The zero area past the last slot also stays as in A.
        EXPECT_EQ(slice(a, 6 * kSlot, kFip), slice(b, 6 * kSlot, kFip));
    }
    // One signing command run per slot.
    const Bytes lines = testsupport::readBytes(log);
    // Only the command case writes to the log, because the key-file case runs no command. Six
    // lines therefore mean exactly one run per slot.
    EXPECT_EQ(std::string(lines.begin(), lines.end()), "run\nrun\nrun\nrun\nrun\nrun\n");

    // With the template and no signer at all, every byte stays as the template holds it.
    EXPECT_EQ(runOk({"--infile-template-ddrfw-fip", fipA, "--switch-device-lvl1cert-vers-submask", "1"},
                    in.dir.file("fip-c")),
              a);
}

TEST(CreateDDRFWFIP, ErrorsEndTheRunWithoutOutput)
{
    Inputs in;
    const std::string out = in.dir.file("out");
    // Inputs one unit short of the required sizes: 36863 firmware bytes, a 31-byte key, a 15-byte
    // nonce, and a template 16 bytes under 0x40000.
    testsupport::writeBytes(in.dir.file("fw-short"), Bytes(kFirmware - 1, 1));
    testsupport::writeBytes(in.dir.file("key31"), Bytes(31, 1));
    testsupport::writeBytes(in.dir.file("nonce15"), Bytes(15, 1));
    testsupport::writeBytes(in.dir.file("template-short"), Bytes(kFip - 16, 0));
    // Zero blocks with their DUIDs, whose checksums hold: sound, but without the partial records a
    // device signer resumes from.
    Bytes zero(kFip, 0);
    // The loop steps by 0xA000 while a whole slot still fits, so at runs from 0 to 0x32000 and i
    // from 0 to 5. Then 0x3C000 + 0xA000 exceeds 0x40000 and ends it, matching the six type names.
    for (size_t at = 0, i = 0; at + kSlot <= kFip; at += kSlot, ++i) {
        // Writes the slot's DUID into a block of kChecksum + 32 = kBlockEnd bytes.
        testsupport::putDUID(zero, at, kChecksum + 32, testsupport::BlockSpec::dual({}, true, true),
                             std::string("DUID/BLOB: CHIPSET DDR FIRMWARE - ") + kTypeNames[i]);
        // Checksum over the slot's first kChecksum bytes, stored at kChecksum, so every block
        // passes its checksum check.
        const Bytes sum = sha256(zero.data() + at, kChecksum);
        std::copy(sum.begin(), sum.end(), zero.begin() + static_cast<long>(at + kChecksum));
    }
    testsupport::writeBytes(in.dir.file("template-zero"), zero);
    const std::string ardo = "krv_family: ardo\n";
    // Each case holds its options plus the expected out and err texts.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    };
    // "Ardo" differs from the accepted "ardo" only in case and is still refused, so the family
    // name is matched case-sensitively.
    const std::vector<Case> cases = {
        {"no family", {"--outfile-ddrfw-fip", out}, "ERROR: need to select krv-family\n", ""},
        {"belm", {"--krv-family", "belm", "--outfile-ddrfw-fip", out}, "krv_family: belm\n", "ERROR: unsupported KRV family: belm\n\n"},
        {"Ardo", {"--krv-family", "Ardo", "--outfile-ddrfw-fip", out}, "krv_family: Ardo\n", "ERROR: unsupported KRV family: Ardo\n\n"},
        {"short firmware", {"--krv-family", "ardo", "--infile-ddrfw-lpddr4-2d", in.dir.file("fw-short"), "--outfile-ddrfw-fip", out},
         ardo + "ERROR: size of DDR Firmware file must be 36864\n", ""},
        {"missing firmware", {"--krv-family", "ardo", "--infile-ddrfw-ddr3-1d", in.dir.file("nope"), "--outfile-ddrfw-fip", out},
         ardo + "ERROR: cannot open DDR Firmware file '" + in.dir.file("nope") + "' for reading\n", ""},
        {"31-byte ProtKey", {"--krv-family", "ardo", "--infile-aes256-ddrfw-ddr4-2d", in.dir.file("key31"), "--outfile-ddrfw-fip", out},
         ardo + "ERROR: size of ProtKey file must be 32\n", ""},
        {"15-byte nonce", {"--krv-family", "ardo", "--infile-nonce-ddrfw-lpddr3-1d", in.dir.file("nonce15"), "--outfile-ddrfw-fip", out},
         ardo + "ERROR: size of DDR FW file must be 16\n", ""},
        {"short template", {"--krv-family", "ardo", "--infile-template-ddrfw-fip", in.dir.file("template-short"), "--outfile-ddrfw-fip", out},
         ardo + "ERROR: size of TEMPLATE: DDR Firmware FIP file must be 262144\n", ""},
        {"template without partial records", {"--krv-family", "ardo", "--infile-template-ddrfw-fip", in.dir.file("template-zero"),
          "--infile-signkey-device-lvl1", keyPath("test-rsa2048.pem"), "--outfile-ddrfw-fip", out},
         ardo, "ERROR: invalid SHA256 partial result\n"},
        {"unwritable output", {"--krv-family", "ardo", "--outfile-ddrfw-fip", in.dir.file("no/dir/out")},
         ardo + "ERROR: cannot open DDR Firmware FIP file '" + in.dir.file("no/dir/out") + "' for writing\n", ""},
        {"sub-mask with a device signer", {"--krv-family", "ardo", "--switch-device-lvl1cert-vers-submask", "1",
          "--infile-signkey-device-lvl1", keyPath("test-rsa2048.pem"), "--outfile-ddrfw-fip", out},
         ardo, "ERROR: NULL pointer of sub-mask info\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must fail with exactly these texts.
        testsupport::expectFailure(cat({"create-ddrfw-fip"}, c.args), {c.out, c.err});
        // No case may leave an output file behind, including the unwritable-output case, whose
        // path lies under a missing directory.
        EXPECT_FALSE(testsupport::fileExists(out));
    }
}

}  // namespace
