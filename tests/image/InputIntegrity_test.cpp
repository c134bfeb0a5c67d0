// Integrity checks of taken-in files: what this tool wrote passes; one flipped byte does not.

#include "image/InputIntegrity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/Records.h"
#include "data/Texts.h"
#include "helper/Hash.h"
#include "image/DeviceFIP.h"
#include "image/DeviceFIPHeaderMini.h"
#include "image/profile/KRVFamily.h"
#include "launcher/Base.h"
#include "launcher/CreateBootBlobs.h"
#include "launcher/CreateDDRFWFIP.h"
#include "support/Run.h"
#include "support/Schemes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using testsupport::cat;
using testsupport::runTool;

// Offset of the BL2E data block within a BL2E blob file; checkBL2E reads only the bytes from here
// on.
constexpr uint64_t kBL2E = launcher::CreateBootBlobs::kBL2EBlockOffset;
// kSlot is the stride between the DDR-firmware FIP's slots, and kBlock the length of the data
// block at each slot's start.
constexpr uint64_t kSlot = launcher::CreateDDRFWFIP::kSlotSize;
constexpr uint64_t kBlock = launcher::CreateDDRFWFIP::kBlockSize;

// One signed run of each command, with every file that a later run may take in. Some blocks are
// encrypted (DDR3 1D, BL2, BL2E, BL40): their end markers are ciphertext, and later runs take
// them in all the same.
struct Outputs {
    // deviceFip is used only for its size, and bl31 and bl32 only as intake files.
    Bytes ddrfwFip, bb1st, bl2e, bl2x, deviceFip, header, bl40, bl31, bl32;
};

const Outputs& outputs()
{
    // The static is built on first call, so the three tool runs happen once per test binary and
    // every test shares their bytes. The files are read into memory before the lambda returns, so
    // later tests need nothing from the temporary directory.
    static const Outputs o = [] {
        testsupport::TempDir dir;
        const std::string key = testsupport::keyPath("test-rsa2048.pem");
        // One 32-byte key file serves every AES-256 option, and one RSA key serves every signing
        // option.
        const std::string protKey = dir.write("protkey", Bytes(32, 0x5A));
        auto d = runTool({"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", key,
                          "--infile-signkey-device-lvl1", key, "--infile-aes256-ddrfw-ddr3-1d", protKey,
                          "--outfile-ddrfw-fip", dir.file("ddrfw")});
        EXPECT_EQ(d.status, 0) << d.out << d.err;
        auto b = runTool({"create-boot-blobs", "--krv-family", "gral", "--infile-signkey-chipset-lvl1", key,
                          "--infile-signkey-device-lvl1", key, "--infile-aes256-bl2-payload", protKey,
                          "--infile-aes256-bl2e-payload", protKey, "--outfile-bb1st", dir.file("bb1st"),
                          "--outfile-blob-bl2e", dir.file("bl2e"), "--outfile-blob-bl2x", dir.file("bl2x")});
        EXPECT_EQ(b.status, 0) << b.out << b.err;
        auto f = runTool({"create-device-fip", "--header-layout", "mini", "--infile-signkey-bl40-chipset-lvl3", key,
                          "--infile-aes256-bl40-payload", protKey, "--outfile-device-fip", dir.file("fip"),
                          "--outfile-device-fip-header", dir.file("header"), "--outfile-blob-bl40", dir.file("bl40"),
                          "--outfile-blob-bl31", dir.file("bl31"), "--outfile-blob-bl32", dir.file("bl32")});
        EXPECT_EQ(f.status, 0) << f.out << f.err;
        Outputs out;
        out.ddrfwFip = testsupport::readBytes(dir.file("ddrfw"));
        out.bb1st = testsupport::readBytes(dir.file("bb1st"));
        out.bl2e = testsupport::readBytes(dir.file("bl2e"));
        out.bl2x = testsupport::readBytes(dir.file("bl2x"));
        out.deviceFip = testsupport::readBytes(dir.file("fip"));
        out.header = testsupport::readBytes(dir.file("header"));
        out.bl40 = testsupport::readBytes(dir.file("bl40"));
        out.bl31 = testsupport::readBytes(dir.file("bl31"));
        out.bl32 = testsupport::readBytes(dir.file("bl32"));
        return out;
    }();
    return o;
}

// Where the DUID of `label` lies in the bytes (it occurs once in each file).
size_t duidAt(const Bytes& bytes, const std::string& label)
{
    // The DUID is looked for as the first 16 bytes of the SHA-256 of the label. std::search
    // returns the first occurrence; on a miss, the expectation fails and the returned offset
    // equals the file size.
    Bytes duid(32);
    helper::Hash::sha256(duid.data(), reinterpret_cast<const unsigned char*>(label.data()), label.size());
    const auto it = std::search(bytes.begin(), bytes.end(), duid.begin(), duid.begin() + 16);
    EXPECT_NE(it, bytes.end()) << label;
    return static_cast<size_t>(it - bytes.begin());
}

// Both chains are "rsa,none", the pair the files above were signed under.
data::KRVScheme rsaPair() { return testsupport::schemePair("rsa,none", "rsa,none"); }

image::IntegrityFault checkDDRFw(const Bytes& fip)
{
    // Checks every slot of the whole file, using the slot stride, block length and DDR type list
    // that the command itself uses.
    return image::checkDDRFwFIP(fip, kSlot, kBlock, launcher::ddrTypes, rsaPair(), texts::DUID_DDR_FIRMWARE_PREFIX);
}

image::IntegrityFault checkHeader(const Bytes& bytes, uint64_t fipSize)
{
    // A fresh mini header receives the bytes so that the checks read them through its views;
    // fipSize bounds the table-of-contents entries.
    image::DeviceFIPHeaderMini header(rsaPair(), rsaPair());
    EXPECT_EQ(bytes.size(), header.size());
    std::memcpy(header.data(), bytes.data(), header.size());
    return image::checkDeviceFIPHeader(header, fipSize);
}

image::IntegrityFault checkBL40(const Bytes& bytes)
{
    auto header = std::make_shared<image::DeviceFIPHeaderMini>(rsaPair(), rsaPair());
    // The FIP serves only to provide a BL40 input blob of the right size for the file to be copied
    // into.
    const uint64_t sizes[] = {0x10000};
    image::DeviceFIP fip(header, sizes);
    EXPECT_EQ(bytes.size(), fip.bl40In()->size());
    std::memcpy(fip.bl40In()->address(), bytes.data(), fip.bl40In()->size());
    return image::checkDeviceFIPBlob(*fip.bl40In(), texts::DUID_BLOB_BL40);
}

image::IntegrityFault checkBB1st(const Bytes& b) { return image::checkBlockChecksum(b, "the first boot blob"); }
image::IntegrityFault checkBL2E(const Bytes& b)
{
    // Only the bytes from the BL2E data block on are checked, so a change before kBL2E passes.
    return image::checkDoubleBlock(std::span(b).subspan(kBL2E), rsaPair(), texts::DUID_BLOB_BL2E, "the BL2E data block");
}
image::IntegrityFault checkBL2X(const Bytes& b)
{
    return image::checkDoubleBlock(b, rsaPair(), texts::DUID_BLOB_BL2X, "the BL2X data block");
}

Bytes flipped(Bytes b, size_t at)
{
    // at() throws on an index past the end instead of writing outside the copy.
    b.at(at) ^= 0x01;
    return b;
}

}  // namespace

TEST(InputIntegrity, FilesThisToolWrotePass)
{
    const Outputs& o = outputs();
    // std::nullopt means no fault was found; a fault is a text naming the block.
    EXPECT_EQ(checkDDRFw(o.ddrfwFip), std::nullopt);
    EXPECT_EQ(checkBB1st(o.bb1st), std::nullopt);
    EXPECT_EQ(checkBL2E(o.bl2e), std::nullopt);
    EXPECT_EQ(checkBL2X(o.bl2x), std::nullopt);
    EXPECT_EQ(checkHeader(o.header, o.deviceFip.size()), std::nullopt);
    EXPECT_EQ(checkBL40(o.bl40), std::nullopt);
    // gral: its DDR-firmware sub-image lies outside the first boot blob and is not looked for.
    image::BB1st gral(profile::KRV_FAMILY_GRAL, rsaPair());
    Bytes bb1st = o.bb1st;
    ASSERT_EQ(bb1st.size(), gral.size());
    gral.setDataBuffer(bb1st.data(), bb1st.size());
    EXPECT_EQ(image::checkFirstBootBlobBlocks(gral), std::nullopt);
    // Why the end marker is not checked: an encrypted block holds it as ciphertext.
    const std::string marker = "DBLK_PAYLOAD_END";
    // Slot 0 (DDR3 1D) is encrypted and slot 1 is not, so the same offset 0x91A0 holds other bytes
    // in the first and the plain marker in the second.
    EXPECT_NE(std::string(o.ddrfwFip.begin() + 0x91A0, o.ddrfwFip.begin() + 0x91B0), marker);
    EXPECT_EQ(std::string(o.ddrfwFip.begin() + kSlot + 0x91A0, o.ddrfwFip.begin() + kSlot + 0x91B0), marker);
}

// Every intake refuses a block whose checksum holds but whose DUID is not the one of its label,
// with one line naming the option, the file and the block, and writes nothing; the unchanged file
// is taken. The DUID is in the clear and a run keeps it as it was taken in.
TEST(InputIntegrity, EveryIntakeRefusesAForeignDUID)
{
    const Outputs& o = outputs();
    testsupport::TempDir dir;
    const std::string out = dir.file("out");
    const std::vector<std::string> ddrfw = {"create-ddrfw-fip", "--krv-family", "ardo", "--outfile-ddrfw-fip", out};
    const std::vector<std::string> boot = {"create-boot-blobs", "--krv-family", "gral", "--outfile-bb1st", out};
    const std::vector<std::string> device = {"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", out};
    const std::string bootBlob = "the first boot blob";
    // Each row names an intake option, the file passed to it, the label whose DUID is altered, and
    // the output expected on refusal. Both header options take the same header file.
    const struct Case {
        const char* option;
        const Bytes& file;
        std::string label;
        size_t checksumFrom;  // start of the block whose checksum covers the DUID; npos: the whole file's (a header's)
        const std::vector<std::string>& run;
        std::string printed;
        std::string block;
    } cases[] = {
        {"infile-template-ddrfw-fip", o.ddrfwFip, "DUID/BLOB: CHIPSET DDR FIRMWARE - DDR4 1D", kSlot, ddrfw,
         "krv_family: ardo\n", "the data block in slot 'DDR4 1D'"},
        {"infile-template-bb1st", o.bb1st, "DUID/BLOB: CHIPSET INITIALIZATION PARAMETERS", std::string::npos, boot,
         "krv_family: gral\n", "the chipset initialisation parameters block"},
        {"infile-blob-bb1st-ref", o.bb1st, "DUID/BLOB: BL2", std::string::npos, boot, "krv_family: gral\n", "the BL2 block"},
        {"infile-blob-bl2e", o.bl2e, "DUID/BLOB: BL2E (REE)", kBL2E, boot, "krv_family: gral\n", "the BL2E data block"},
        {"infile-blob-bl2x", o.bl2x, "DUID/BLOB: BL2X (TEE)", 0, boot, "krv_family: gral\n", "the BL2X blob"},
        {"infile-blob-bl40", o.bl40, "DUID/BLOB: BL40", 0, device, "header_layout: mini\n", "the data block"},
        {"infile-blob-bl31", o.bl31, "DUID/BLOB: BL31", 0, device, "header_layout: mini\n", "the data block"},
        {"infile-blob-bl32", o.bl32, "DUID/BLOB: BL32", 0, device, "header_layout: mini\n", "the data block"},
        {"infile-template-device-fip-header", o.header, "DUID/FIP: DEVICE FIP HEADER", std::string::npos, device,
         "header_layout: mini\n", "the header"},
        {"infile-template-chipset-fip-header", o.header, "DUID/FIP: DEVICE FIP HEADER", std::string::npos, device,
         "header_layout: mini\n", "the header"},
    };
    // The unchanged file must be taken and the output written first. Removing the output then lets
    // the refused runs show that they write nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        const std::string good = dir.write("good", c.file);
        // cat appends the intake option and its file to the command's fixed arguments.
        const auto taken = runTool(cat(c.run, {"--" + std::string(c.option), good}));
        EXPECT_EQ(taken.status, 0) << taken.out << taken.err;
        EXPECT_TRUE(testsupport::fileExists(out));
        std::remove(out.c_str());

        // Another block's DUID in place of this one's, and the checksum over it put right: the DUID
        // differs in its first byte, or only in its last.
        for (const size_t byte : {size_t{0}, size_t{data::kDUIDSize - 1}}) {
            SCOPED_TRACE("DUID byte " + std::to_string(byte));
            Bytes bad = c.file;
            const size_t at = duidAt(bad, c.label);
            // Flipping bit 7 of one DUID byte yields a DUID that is not the label's.
            bad[at + byte] ^= 0x80;
            if (c.checksumFrom == std::string::npos) {
                // For a header, the checksum is the last 32 bytes: a SHA-256 over everything
                // before them.
                helper::Hash::sha256(bad.data() + bad.size() - 32, bad.data(), bad.size() - 32);
            } else {
                // A doubly signed "rsa,none" trailer: the checksum follows its 1088 bytes.
                const size_t sum = at - 16 + 0x440;
                // With the DUID 16 bytes into the trailer, at - 16 is the trailer's start and +
                // 0x440 reaches the checksum. The checksum covers the bytes from checksumFrom up
                // to it, e.g. from kSlot for slot 'DDR4 1D'.
                helper::Hash::sha256(bad.data() + sum, bad.data() + c.checksumFrom, sum - c.checksumFrom);
            }
            const std::string path = dir.write("bad", bad);
            const auto refused = runTool(cat(c.run, {"--" + std::string(c.option), path}));
            EXPECT_EQ(refused.status, 255);
            // stdout holds the line the command prints first, then the single error line; stderr
            // stays empty.
            EXPECT_EQ(refused.out, c.printed + "ERROR: --" + c.option + " '" + path + "': the DUID of " + c.block +
                                       " is not the one of its label '" + c.label + "'\n");
            EXPECT_EQ(refused.err, "");
            EXPECT_FALSE(testsupport::fileExists(out));
        }
    }
}

// One flipped byte in the payload, the trailer or the checksum of each block is found, and the
// fault names the block.
TEST(InputIntegrity, OneFlippedByteIsFoundAndNamed)
{
    const Outputs& o = outputs();
    // Slot 5 starts at 5 * kSlot, and its block ends at lastSlot + kBlock with the 32-byte
    // checksum in its last bytes. The trailer case flips a byte 300 bytes before that checksum.
    const size_t lastSlot = 5 * kSlot;
    const std::string slot0 = "the checksum of the data block in slot 'DDR3 1D' does not match its bytes";
    const std::string slot5 = "the checksum of the data block in slot 'LPDDR4 2D' does not match its bytes";
    const std::string bl40Tail = "the checksum of the data block does not match its bytes";
    struct Case {
        const char* name;
        image::IntegrityFault fault;
        std::string expected;
    } cases[] = {
        {"ddrfw payload of slot 0", checkDDRFw(flipped(o.ddrfwFip, 100)), slot0},
        {"ddrfw trailer of slot 5", checkDDRFw(flipped(o.ddrfwFip, lastSlot + kBlock - 32 - 300)), slot5},
        {"ddrfw checksum of slot 5", checkDDRFw(flipped(o.ddrfwFip, lastSlot + kBlock - 1)), slot5},
        {"bb1st certificate", checkBB1st(flipped(o.bb1st, 40)), "the checksum of the first boot blob does not match its bytes"},
        {"bb1st checksum", checkBB1st(flipped(o.bb1st, o.bb1st.size() - 1)),
         "the checksum of the first boot blob does not match its bytes"},
        {"bl2e payload", checkBL2E(flipped(o.bl2e, kBL2E + 16)), "the checksum of the BL2E data block does not match its bytes"},
        {"bl2e trailer", checkBL2E(flipped(o.bl2e, o.bl2e.size() - 32 - 600)),
         "the checksum of the BL2E data block does not match its bytes"},
        {"bl2x checksum", checkBL2X(flipped(o.bl2x, o.bl2x.size() - 32)),
         "the checksum of the BL2X data block does not match its bytes"},
        {"bl40 nonce", checkBL40(flipped(o.bl40, 0)), bl40Tail},
        {"bl40 payload", checkBL40(flipped(o.bl40, 0x1000)), bl40Tail},
        {"header nonce", checkHeader(flipped(o.header, 3), o.deviceFip.size()),
         "the checksum of the header does not match its bytes"},
        {"header checksum", checkHeader(flipped(o.header, o.header.size() - 5), o.deviceFip.size()),
         "the checksum of the header does not match its bytes"},
    };
    // value_or turns a pass into the text "passed", so a missed fault fails with a readable value.
    for (const auto& c : cases) EXPECT_EQ(c.fault.value_or("passed"), c.expected) << c.name;
    // Bytes outside every data block carry nothing to check: the BL2E "unchecked" area.
    EXPECT_EQ(checkBL2E(flipped(o.bl2e, 4096 + 7)), std::nullopt);
}

// A header whose checksum holds but whose table of contents points outside the FIP.
TEST(InputIntegrity, TableOfContentsEntriesLieInsideTheFIP)
{
    const Outputs& o = outputs();
    const uint64_t fipSize = o.deviceFip.size();
    // Writes an entry's 64-bit offset at +16 and size at +24, least significant byte first. It
    // then redoes the SHA-256 in the header's last 32 bytes, so that only the bounds check can
    // refuse the entry.
    const auto withEntry = [&](size_t entryAt, uint64_t offset, uint64_t size) {
        Bytes h = o.header;
        for (int i = 0; i < 8; ++i) {
            h[entryAt + 16 + i] = static_cast<unsigned char>(offset >> (8 * i));
            h[entryAt + 24 + i] = static_cast<unsigned char>(size >> (8 * i));
        }
        helper::Hash::sha256(h.data() + h.size() - 32, h.data(), h.size() - 32);
        return checkHeader(h, fipSize);
    };
    // BL33 is the last blob, 0x181000 bytes long, so it starts at 0x26F000 - 0x181000 = 0xEE000,
    // and an entry of that size ends on the file's last byte.
    const uint64_t bl33Offset = fipSize - 0x181000;
    EXPECT_EQ(withEntry(0xC0, bl33Offset, 0x180000 + 0x1000), std::nullopt) << "up to the last byte";
    // Entries lie 40 bytes apart: bl30 at 0x20, bl40 at 0x48, and bl33 at 0xC0 = 0x20 + 4 * 40. In
    // the wrap row, 0xFFFFFFFFFFFFF000 + 0x2000 wraps to 0x1000 in 64 bits, and the entry must
    // still be refused. An empty entry whose offset lies past the end is refused as well.
    const struct {
        const char* name;
        size_t entryAt;
        uint64_t offset, size;
        const char* expected;
    } cases[] = {
        {"one byte past the end", 0xC0, bl33Offset, 0x181001,
         "the table-of-contents entry bl33 (offset 0xEE000, size 0x181001) lies outside the device FIP (0x26F000 bytes)"},
        {"offset past the end", 0x48, 0x26F001, 0,
         "the table-of-contents entry bl40 (offset 0x26F001, size 0x0) lies outside the device FIP (0x26F000 bytes)"},
        {"offset + size wraps", 0x20, 0xFFFFFFFFFFFFF000, 0x2000,
         "the table-of-contents entry bl30 (offset 0xFFFFFFFFFFFFF000, size 0x2000) lies outside the device FIP (0x26F000 "
         "bytes)"},
    };
    // Every expected message gives the file's length as 0x26F000 bytes.
    ASSERT_EQ(fipSize, 0x26F000u);
    for (const auto& c : cases) EXPECT_EQ(withEntry(c.entryAt, c.offset, c.size).value_or("passed"), c.expected) << c.name;
}
