// Blocks taken in from files (templates, the reference first boot blob, ready-made blobs, the
// device and chipset FIP header templates) are checked before use: the files of a first run are
// taken by a second, whose outputs the independent block verifier accepts, and the same second run
// with one flipped byte in any of them, with a payload edited under a renewed checksum (whose
// partial records no longer match it), with a device set that is already signed, with a header
// laid out for other blobs, or with a kept certificate's key block in the clear but malformed, ends
// with one line that names the option, the file and the block, and writes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "data/AuthScheme.h"
#include "image/BB1st.h"
#include "support/BlockVerifier.h"
#include "support/Bytes.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Offsets.h"
#include "support/Schemes.h"
#include "support/ToolRun.h"

namespace {

using testsupport::BlockSpec;
using testsupport::Bytes;
using testsupport::cat;
using testsupport::keyPath;
using testsupport::slice;

// A second run over the files of a first one.
struct SecondRun {
    std::vector<std::string> args;     // every first-run file given, with the device signers
    std::string out;                   // what the run prints before its ERROR line
    std::vector<std::string> outputs;  // the files it writes when it succeeds
    std::function<void()> expectSound;  // checks those files with the independent block verifier
};

// The block of `length` bytes at `at` in `file` passes the independent block verifier: checksum,
// end marker, the label's DUID, and a signature in each set that a (private) key file is given for;
// a set given "" is not checked.
void expectSoundBlock(const Bytes& file, size_t at, size_t length, const BlockSpec& spec, const std::string& duid,
                      const std::vector<std::string>& setKeys)
{
    SCOPED_TRACE(duid);
    testsupport::VerifyInput in;
    for (const std::string& k : setKeys) in.sets.push_back(k.empty() ? testsupport::SetKeys{} : testsupport::privateRsaKey(k));
    in.duidLabel = duid;
    ASSERT_LE(at + length, file.size());
    const auto r = testsupport::verifyBlock(file.data() + at, length, spec, in);
    EXPECT_TRUE(r.ok()) << r.describe();
    ASSERT_EQ(r.sets.size(), setKeys.size());
    for (size_t i = 0; i < setKeys.size(); ++i) EXPECT_EQ(r.sets[i].rsaChecked, !setKeys[i].empty()) << "set " << i;
}

// The args with the option's file replaced.
std::vector<std::string> withFile(std::vector<std::string> args, const std::string& option, const std::string& path)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--" + option) args[i + 1] = path;
    }
    return args;
}

// The args without the option and its file.
std::vector<std::string> withoutOption(std::vector<std::string> args, const std::string& option)
{
    const auto at = std::find(args.begin(), args.end(), "--" + option);
    if (at != args.end() && at + 1 != args.end()) args.erase(at, at + 2);
    return args;
}

Bytes flipped(Bytes b, size_t at)
{
    b.at(at) ^= 0x01;
    return b;
}

// The checksum that ends the block of `length` bytes at `from` renewed over the bytes as they stand.
Bytes checksumRenewed(Bytes b, size_t from, size_t length)
{
    const Bytes sum = testsupport::sha256(b.data() + from, length - 32);
    std::copy(sum.begin(), sum.end(), b.begin() + static_cast<long>(from + length - 32));
    return b;
}

// One byte changed at `at`, then the checksum renewed: a block that is sound by its checksum, with
// bytes that its partial records do not cover.
Bytes editedUnderChecksum(Bytes b, size_t at, size_t from, size_t length)
{
    b.at(at) ^= 0x01;
    return checksumRenewed(std::move(b), from, length);
}

// A first boot blob ends in the SHA-256 of every byte before it, and its BL2 core block (no checksum
// of its own, laid out under the scheme pair) lies before that and passes the block verifier.
void expectSoundFirstBootBlob(const Bytes& bb, const data::KRVScheme& scheme, const std::vector<std::string>& setKeys)
{
    ASSERT_GT(bb.size(), 32u);
    EXPECT_EQ(slice(bb, bb.size() - 32, bb.size()), testsupport::sha256(bb.data(), bb.size() - 32));
    const BlockSpec core = BlockSpec::dual(scheme, false, true);
    const size_t coreSize = testsupport::blockSize(core, 0x24BA0);
    expectSoundBlock(bb, bb.size() - 32 - coreSize, coreSize, core, "DUID/BLOB: BL2", setKeys);
}

// Where a data block of `length` bytes at `at` in `file` lies: its layout from the verifier, its
// end marker where the layout puts it.
testsupport::BlockOffsets blockIn(const Bytes& file, size_t at, size_t length, const BlockSpec& spec)
{
    const auto o = testsupport::blockOffsets(spec, length);
    const std::string marker = "DBLK_PAYLOAD_END";
    EXPECT_EQ(slice(file, at + o.endMarker, at + o.endMarker + 16), Bytes(marker.begin(), marker.end()));
    return o;
}

TEST(DamagedInputs, OneFlippedByteIsRefusedAndTheFirstRunsFilesAreAccepted)
{
    testsupport::ToolRun one, two;
    const std::string chipsetKey = keyPath("test-rsa2048.pem"), deviceKey = keyPath("test-rsa2048-b.pem");
    const std::string chipsetKey2 = keyPath("test-rsa4096.pem");
    const data::KRVScheme s;
    const BlockSpec dual = BlockSpec::dual(s, true, true);

    // First runs: the chipset party of each command; every device set keeps the partial states.
    testsupport::expectSuccess({"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", chipsetKey,
                                "--outfile-ddrfw-fip", one.file("ddrfw")},
                               "krv_family: ardo\n");
    testsupport::expectSuccess({"create-boot-blobs", "--krv-family", "belm", "--infile-signkey-chipset-lvl1", chipsetKey,
                                "--infile-signkey-chipset-lvl2", chipsetKey2, "--outfile-bb1st", one.file("bb1st"),
                                "--outfile-blob-bl2e", one.file("bl2e"), "--outfile-blob-bl2x", one.file("bl2x")},
                               "krv_family: belm\n");
    testsupport::expectSuccess({"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", one.file("fip"),
                                "--outfile-device-fip-header", one.file("header"), "--infile-signkey-bl40-chipset-lvl3", chipsetKey,
                                "--infile-signkey-bl31-chipset-lvl3", chipsetKey, "--infile-signkey-bl32-chipset-lvl3", chipsetKey,
                                "--outfile-blob-bl40", one.file("bl40"), "--outfile-blob-bl31", one.file("bl31"),
                                "--outfile-blob-bl32", one.file("bl32")},
                               "header_layout: mini\n");
    // A header written under a device half with ML-DSA: its trailer lies elsewhere.
    testsupport::expectSuccess({"create-device-fip", "--header-layout", "mini", "--device-authen-algorithm", "rsa,mldsa-draft1",
                                "--outfile-device-fip-header", one.file("header-pq")},
                               "header_layout: mini\n");
    // The same files with both parties' signatures: their device sets hold no partial states.
    testsupport::expectSuccess({"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", chipsetKey,
                                "--infile-signkey-device-lvl1", deviceKey, "--outfile-ddrfw-fip", one.file("ddrfw-signed")},
                               "krv_family: ardo\n");
    testsupport::expectSuccess({"create-boot-blobs", "--krv-family", "belm", "--infile-signkey-chipset-lvl1", chipsetKey,
                                "--infile-signkey-chipset-lvl2", chipsetKey2, "--infile-signkey-device-lvl1", deviceKey,
                                "--infile-signkey-device-lvl2", chipsetKey, "--outfile-bb1st", one.file("bb1st-signed"),
                                "--outfile-blob-bl2e", one.file("bl2e-signed"), "--outfile-blob-bl2x", one.file("bl2x-signed")},
                               "krv_family: belm\n");
    std::vector<std::string> signedBlobs = {"create-device-fip", "--header-layout", "mini"};
    for (const char* blob : {"bl40", "bl31", "bl32"}) {
        const std::string b = blob;
        signedBlobs = cat(signedBlobs, {"--infile-signkey-" + b + "-chipset-lvl3", chipsetKey, "--infile-signkey-" + b + "-device-lvl3",
                                        deviceKey, "--outfile-blob-" + b, one.file(b + "-signed")});
    }
    testsupport::expectSuccess(signedBlobs, "header_layout: mini\n");
    // A template whose certificates carry keys (kept by a second run that gives them none): the chipset
    // root certificate its selected 4096-bit key, the level-1 certificates the signers' keys, the
    // device level-1 certificate an ML-DSA key too.
    const data::KRVScheme pq = testsupport::schemePair("rsa,none", "rsa,mldsa-draft1");
    const auto mldsa = testsupport::makeMLDSAKey(2, Bytes(32, 0x51));
    std::vector<std::string> keyedRun = {"create-boot-blobs", "--krv-family", "belm", "--device-authen-algorithm",
                                         "rsa,mldsa-draft1", "--chipset-rootrsa-index", "1",
                                         "--infile-pubkey-chipset-lvl1cert", keyPath("test-rsa2048-pub.pem"),
                                         "--infile-pubkey-device-lvl1cert", keyPath("test-rsa2048-b-pub.pem"),
                                         "--infile-pubkey-device-lvl1cert-pqc", one.writeText("mldsa-pub", testsupport::publicKeyPem(mldsa)),
                                         "--outfile-bb1st", one.file("keyed")};
    for (int i = 0; i < 4; ++i) {
        keyedRun = cat(keyedRun, {"--infile-pubkey-chipset-rootrsa-" + std::to_string(i), keyPath("test-rsa4096-pub.pem")});
    }
    testsupport::expectSuccess(keyedRun, "krv_family: belm\n");

    // Second runs: the device party over every file of the first.
    const SecondRun ddrfw{{"create-ddrfw-fip", "--krv-family", "ardo", "--infile-template-ddrfw-fip", one.file("ddrfw"),
                           "--infile-signkey-device-lvl1", deviceKey, "--outfile-ddrfw-fip", two.file("ddrfw")},
                          "krv_family: ardo\n",
                          {two.file("ddrfw")},
                          [&] {
                              const char* const types[] = {"DDR3 1D", "DDR4 1D", "DDR4 2D", "LPDDR3 1D", "LPDDR4 1D", "LPDDR4 2D"};
                              const Bytes fip = two.read("ddrfw");
                              for (size_t i = 0; i < 6; ++i) {
                                  expectSoundBlock(fip, i * 0xA000, 0x9600, dual,
                                                   std::string("DUID/BLOB: CHIPSET DDR FIRMWARE - ") + types[i],
                                                   {chipsetKey, deviceKey});
                              }
                          }};
    const SecondRun bootBlobs{{"create-boot-blobs", "--krv-family", "belm", "--infile-template-bb1st", one.file("bb1st"),
                               "--infile-blob-bb1st-ref", one.file("bb1st"), "--infile-blob-bl2e", one.file("bl2e"),
                               "--infile-blob-bl2x", one.file("bl2x"), "--infile-signkey-device-lvl1", deviceKey,
                               "--infile-signkey-device-lvl2", chipsetKey, "--outfile-bb1st", two.file("bb1st"),
                               "--outfile-blob-bl2e", two.file("bl2e"), "--outfile-blob-bl2x", two.file("bl2x")},
                              "krv_family: belm\n",
                              {two.file("bb1st"), two.file("bl2e"), two.file("bl2x")},
                              [&] {
                                  const Bytes e = two.read("bl2e"), x = two.read("bl2x");
                                  expectSoundFirstBootBlob(two.read("bb1st"), s, {chipsetKey, deviceKey});
                                  expectSoundBlock(e, 0x2000, e.size() - 0x2000, dual, "DUID/BLOB: BL2E (REE)",
                                                   {chipsetKey, deviceKey});
                                  expectSoundBlock(x, 0, x.size(), dual, "DUID/BLOB: BL2X (TEE)", {chipsetKey2, chipsetKey});
                              }};
    // The same without the reference first boot blob: the BL2 block is the template's.
    SecondRun bootBlobsFromTemplate = bootBlobs;
    bootBlobsFromTemplate.args = withoutOption(bootBlobs.args, "infile-blob-bb1st-ref");
    // Over the template with keys: its certificates are kept, and the signers match their keys.
    const SecondRun keptCertificates{{"create-boot-blobs", "--krv-family", "belm", "--device-authen-algorithm", "rsa,mldsa-draft1",
                                      "--infile-template-bb1st", one.file("keyed"), "--infile-signkey-chipset-lvl1", chipsetKey,
                                      "--infile-signkey-device-lvl1", deviceKey, "--infile-signkey-device-lvl1-pqc",
                                      two.writeText("mldsa", testsupport::privateKeyPem(mldsa)), "--outfile-bb1st",
                                      two.file("keyed")},
                                     "krv_family: belm\n",
                                     {two.file("keyed")},
                                     [&] { expectSoundFirstBootBlob(two.read("keyed"), pq, {chipsetKey, deviceKey}); }};
    // A chipset header template: its table of contents, nonce, trailer and checksum are made anew.
    const SecondRun chipsetHeader{{"create-device-fip", "--header-layout", "mini", "--infile-template-chipset-fip-header",
                                   one.file("header"), "--outfile-device-fip", two.file("fip")},
                                  "header_layout: mini\n",
                                  {two.file("fip")},
                                  [&] {
                                      expectSoundBlock(two.read("fip"), 0, 0x2000, BlockSpec::single(s.device, true, true),
                                                       "DUID/FIP: DEVICE FIP HEADER", {""});
                                  }};
    const SecondRun deviceFip{{"create-device-fip", "--header-layout", "mini", "--infile-template-device-fip-header",
                               one.file("header"), "--infile-blob-bl40", one.file("bl40"), "--infile-blob-bl31", one.file("bl31"),
                               "--infile-blob-bl32", one.file("bl32"), "--infile-signkey-bl40-device-lvl3", deviceKey,
                               "--infile-signkey-bl31-device-lvl3", deviceKey, "--infile-signkey-bl32-device-lvl3", deviceKey,
                               "--outfile-device-fip", two.file("fip")},
                              "header_layout: mini\n",
                              {two.file("fip")},
                              [&] {
                                  // The header, then each blob block at the 4096-byte aligned offset after the one
                                  // before; only BL40, BL31 and BL32 (both sets) have signers in these runs.
                                  const Bytes fip = two.read("fip");
                                  expectSoundBlock(fip, 0, 0x2000, BlockSpec::single(s.device, true, true),
                                                   "DUID/FIP: DEVICE FIP HEADER", {""});
                                  struct Block {
                                      const char* name;
                                      size_t payload;
                                      bool dual;
                                  };
                                  const Block blocks[] = {{"BL30", 0x10000, false}, {"BL40", 0x18000, true},
                                                          {"BL31", 0x40000, true}, {"BL32", 0x80000, true},
                                                          {"BL33", 0x180000, false}};
                                  size_t at = 0x2000;
                                  for (const Block& b : blocks) {
                                      const BlockSpec spec = b.dual ? dual : BlockSpec::single(s.device, true, true);
                                      const size_t length = testsupport::blockSize(spec, b.payload);
                                      expectSoundBlock(fip, at, length, spec, std::string("DUID/BLOB: ") + b.name,
                                                       b.dual ? std::vector<std::string>{chipsetKey, deviceKey}
                                                              : std::vector<std::string>{""});
                                      at += (length + 4095) / 4096 * 4096;
                                  }
                                  EXPECT_EQ(at, fip.size());
                              }};

    // Where the blocks of each file lie.
    const Bytes ddr = one.read("ddrfw");
    const size_t slot = 0xA000;
    const auto ddrBlock = blockIn(ddr, 0, 0x9600, dual);
    for (size_t i = 1; i < 6; ++i) blockIn(ddr, i * slot, 0x9600, dual);

    // The first boot blob ends in its SHA-256; the BL2 core block (no checksum of its own) lies before it.
    const Bytes bb1st = one.read("bb1st");
    const BlockSpec coreSpec = BlockSpec::dual(s, false, true);
    const size_t coreSize = testsupport::blockSize(coreSpec, 0x24BA0);
    const size_t core = bb1st.size() - 32 - coreSize;
    const auto coreBlock = blockIn(bb1st, core, coreSize, coreSpec);

    const Bytes bl2e = one.read("bl2e"), bl2x = one.read("bl2x");
    const auto bl2eBlock = blockIn(bl2e, 0x2000, bl2e.size() - 0x2000, dual);
    const auto bl2xBlock = blockIn(bl2x, 0, bl2x.size(), dual);

    const Bytes header = one.read("header");
    const auto headerBlock = blockIn(header, 0, header.size(), BlockSpec::single(s.device, true, true));
    // A table of contents whose BL33 entry reaches one byte past the FIP, with the header's checksum
    // renewed: sound as a block, wrong as a table.
    Bytes tocOutside = header;
    const size_t bl33Entry = 32 + 40 * 4;
    ASSERT_EQ(testsupport::le64(header, bl33Entry + 16), 0xEE000u);
    const uint64_t bl33Size = 0x26F000 - 0xEE000 + 1;
    for (size_t i = 0; i < 8; ++i) tocOutside[bl33Entry + 24 + i] = static_cast<unsigned char>(bl33Size >> (8 * i));
    tocOutside = checksumRenewed(std::move(tocOutside), 0, header.size());
    // A table of contents inside the FIP that points BL31 one page further than this run lays it.
    Bytes tocElsewhere = header;
    const size_t bl31Entry = 32 + 40 * 2;
    ASSERT_EQ(testsupport::le64(header, bl31Entry + 16), 0x2C000u);
    tocElsewhere[bl31Entry + 16 + 1] ^= 0x10;
    tocElsewhere = checksumRenewed(std::move(tocElsewhere), 0, header.size());
    // Any 8192 bytes are no header.
    Bytes noise(header.size());
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);

    struct Blob {
        const char* name;
        size_t payload;
    };
    const Blob blobs[] = {{"bl40", 0x18000}, {"bl31", 0x40000}, {"bl32", 0x80000}};

    struct Case {
        std::string name;
        const SecondRun* run;
        std::string option;
        Bytes damaged;  // empty: the first run's file as it is
        std::string fault;  // empty: the run takes the file and its outputs are sound
    };
    const std::string slotFault = "the checksum of the data block in slot ";
    const std::string bb1stFault = "the checksum of the first boot blob does not match its bytes";
    const std::string bl2eFault = "the checksum of the BL2E data block does not match its bytes";
    const std::string bl2xFault = "the checksum of the BL2X blob does not match its bytes";
    const std::string headerFault = "the checksum of the header does not match its bytes";
    std::vector<Case> cases = {
        {"DDR-firmware FIP: payload", &ddrfw, "infile-template-ddrfw-fip", flipped(ddr, 2 * slot + ddrBlock.payload + 0x4000),
         slotFault + "'DDR4 2D' does not match its bytes"},
        {"DDR-firmware FIP: chipset signature", &ddrfw, "infile-template-ddrfw-fip", flipped(ddr, ddrBlock.sets[0].rsa + 7),
         slotFault + "'DDR3 1D' does not match its bytes"},
        {"DDR-firmware FIP: device partial state", &ddrfw, "infile-template-ddrfw-fip", flipped(ddr, 4 * slot + ddrBlock.sets[1].rsa + 40),
         slotFault + "'LPDDR4 1D' does not match its bytes"},
        {"DDR-firmware FIP: checksum", &ddrfw, "infile-template-ddrfw-fip", flipped(ddr, 5 * slot + ddrBlock.checksum + 31),
         slotFault + "'LPDDR4 2D' does not match its bytes"},
        {"DDR-firmware FIP: unchanged", &ddrfw, "infile-template-ddrfw-fip", {}, ""},
    };
    cases.push_back({"DDR-firmware FIP: payload edited under a renewed checksum", &ddrfw, "infile-template-ddrfw-fip",
                     editedUnderChecksum(ddr, 2 * slot + ddrBlock.payload + 0x4000, 2 * slot, 0x9600),
                     "the partial hash records of the data block in slot 'DDR4 2D' do not match its bytes"});
    const std::string bl2Records = "the partial hash records of the BL2 block do not match its bytes";
    cases.push_back({"infile-blob-bb1st-ref: BL2 payload edited under a renewed checksum", &bootBlobs, "infile-blob-bb1st-ref",
                     editedUnderChecksum(bb1st, core + coreBlock.payload + 0x100, 0, bb1st.size()), bl2Records});
    cases.push_back({"infile-template-bb1st: BL2 payload edited under a renewed checksum", &bootBlobsFromTemplate,
                     "infile-template-bb1st", editedUnderChecksum(bb1st, core + coreBlock.payload + 0x100, 0, bb1st.size()),
                     bl2Records});
    cases.push_back({"boot blobs from the template: unchanged", &bootBlobsFromTemplate, "infile-template-bb1st", {}, ""});
    for (const char* option : {"infile-template-bb1st", "infile-blob-bb1st-ref"}) {
        const std::string o = option;
        cases.push_back({o + ": BL2 payload", &bootBlobs, o, flipped(bb1st, core + coreBlock.payload + 0x100), bb1stFault});
        cases.push_back({o + ": BL2 device partial state", &bootBlobs, o, flipped(bb1st, core + coreBlock.sets[1].rsa + 3), bb1stFault});
        cases.push_back({o + ": a certificate", &bootBlobs, o, flipped(bb1st, 40), bb1stFault});
        cases.push_back({o + ": trailing SHA-256", &bootBlobs, o, flipped(bb1st, bb1st.size() - 1), bb1stFault});
    }
    cases.push_back({"BL2E: payload", &bootBlobs, "infile-blob-bl2e", flipped(bl2e, 0x2000 + bl2eBlock.payload + 9), bl2eFault});
    cases.push_back({"BL2E: chipset signature", &bootBlobs, "infile-blob-bl2e", flipped(bl2e, 0x2000 + bl2eBlock.sets[0].rsa), bl2eFault});
    cases.push_back({"BL2E: checksum", &bootBlobs, "infile-blob-bl2e", flipped(bl2e, 0x2000 + bl2eBlock.checksum), bl2eFault});
    cases.push_back({"BL2E: payload edited under a renewed checksum", &bootBlobs, "infile-blob-bl2e",
                     editedUnderChecksum(bl2e, 0x2000 + bl2eBlock.payload + 9, 0x2000, bl2e.size() - 0x2000),
                     "the partial hash records of the BL2E data block do not match its bytes"});
    cases.push_back({"BL2X: payload edited under a renewed checksum", &bootBlobs, "infile-blob-bl2x",
                     editedUnderChecksum(bl2x, bl2xBlock.payload + 0x8000, 0, bl2x.size()),
                     "the partial hash records of the BL2X blob do not match its bytes"});
    cases.push_back({"BL2X: payload", &bootBlobs, "infile-blob-bl2x", flipped(bl2x, bl2xBlock.payload + 0x8000), bl2xFault});
    cases.push_back({"BL2X: end marker", &bootBlobs, "infile-blob-bl2x", flipped(bl2x, bl2xBlock.endMarker + 2), bl2xFault});
    cases.push_back({"BL2X: checksum", &bootBlobs, "infile-blob-bl2x", flipped(bl2x, bl2xBlock.checksum + 16), bl2xFault});
    cases.push_back({"boot blobs: unchanged", &bootBlobs, "infile-blob-bl2x", {}, ""});
    for (const Blob& b : blobs) {
        const std::string o = std::string("infile-blob-") + b.name;
        const Bytes file = one.read(b.name);
        const auto block = blockIn(file, 0, testsupport::blockSize(dual, b.payload), dual);
        const std::string fault = "the checksum of the data block does not match its bytes";
        cases.push_back({o + ": payload", &deviceFip, o, flipped(file, block.payload + b.payload - 1), fault});
        cases.push_back({o + ": device signature control", &deviceFip, o, flipped(file, block.sets[1].control + 8), fault});
        cases.push_back({o + ": checksum", &deviceFip, o, flipped(file, block.checksum), fault});
        const size_t length = testsupport::blockSize(dual, b.payload);
        const std::string records = "the partial hash records of the data block do not match its bytes";
        cases.push_back({o + ": payload edited under a renewed checksum", &deviceFip, o,
                         editedUnderChecksum(file, block.payload + b.payload - 1, 0, length), records});
        // A damaged end marker does not pass the block off as an encrypted one.
        cases.push_back({o + ": payload and end marker edited under a renewed checksum", &deviceFip, o,
                         editedUnderChecksum(flipped(file, block.endMarker + 5), block.payload + 7, 0, length), records});
    }
    cases.push_back({"header: table of contents", &deviceFip, "infile-template-device-fip-header",
                     flipped(header, 32 + 40 * 2 + 16), headerFault});
    cases.push_back({"header: signature control", &deviceFip, "infile-template-device-fip-header",
                     flipped(header, headerBlock.sets[0].control), headerFault});
    cases.push_back({"header: checksum", &deviceFip, "infile-template-device-fip-header",
                     flipped(header, headerBlock.checksum + 5), headerFault});
    cases.push_back({"header: entry outside the FIP", &deviceFip, "infile-template-device-fip-header", tocOutside,
                     "the table-of-contents entry bl33 (offset 0xEE000, size 0x181001) lies outside the device FIP (0x26F000 bytes)"});
    cases.push_back({"header: an entry inside the FIP where this run lays no blob", &deviceFip,
                     "infile-template-device-fip-header", tocElsewhere,
                     "the table-of-contents entry bl31 (offset 0x2D000, size 0x40470) does not match this run's BL31 blob "
                     "(offset 0x2C000, size 0x40470)"});
    cases.push_back({"device FIP: unchanged", &deviceFip, "infile-template-device-fip-header", {}, ""});
    cases.push_back({"chipset header template: any 8192 bytes", &chipsetHeader, "infile-template-chipset-fip-header", noise,
                     headerFault});
    cases.push_back({"chipset header template: signature control", &chipsetHeader, "infile-template-chipset-fip-header",
                     flipped(header, headerBlock.sets[0].control), headerFault});
    cases.push_back({"chipset header template: a header this tool wrote", &chipsetHeader,
                     "infile-template-chipset-fip-header", {}, ""});
    // Its trailer is made anew: one written under another device half is taken too. A device
    // template is written out as it is, and its trailer must lie where this run's does.
    const Bytes headerPq = one.read("header-pq");
    // Files whose device sets are already signed: each intake that resumes from partial records.
    const std::string signedSet = " is already signed: it holds no partial hash records to resume";
    cases.push_back({"DDR-firmware FIP: both sets signed", &ddrfw, "infile-template-ddrfw-fip", one.read("ddrfw-signed"),
                     "the device signature set of the data block in slot 'DDR3 1D'" + signedSet});
    cases.push_back({"infile-template-bb1st: both sets signed", &bootBlobsFromTemplate, "infile-template-bb1st",
                     one.read("bb1st-signed"), "the device signature set of the BL2 block" + signedSet});
    cases.push_back({"infile-blob-bb1st-ref: both sets signed", &bootBlobs, "infile-blob-bb1st-ref", one.read("bb1st-signed"),
                     "the device signature set of the BL2 block" + signedSet});
    cases.push_back({"BL2E: both sets signed", &bootBlobs, "infile-blob-bl2e", one.read("bl2e-signed"),
                     "the device signature set of the BL2E data block" + signedSet});
    cases.push_back({"BL2X: both sets signed", &bootBlobs, "infile-blob-bl2x", one.read("bl2x-signed"),
                     "the device signature set of the BL2X blob" + signedSet});
    for (const Blob& b : blobs) {
        const std::string o = std::string("infile-blob-") + b.name;
        cases.push_back({o + ": both sets signed", &deviceFip, o, one.read(std::string(b.name) + "-signed"),
                         "the device signature set of the data block" + signedSet});
    }

    // A kept certificate's key block whose header is intact is in the clear: one byte of its key
    // changed, with the first boot blob's checksum renewed, refuses the template. A block whose header
    // is changed too is taken for one an earlier run encrypted: its signer is checked against its own key.
    const Bytes keyed = one.read("keyed");
    Bytes layoutBytes = keyed;
    image::BB1st layout(1, pq);  // belm
    layout.setDataBuffer(layoutBytes.data(), layoutBytes.size());
    const auto keyBlockAt = [&](const data::ItemBase& block) {
        const int64_t at = testsupport::offsetIn(block, layoutBytes.data());
        EXPECT_GE(at, 0);
        return static_cast<size_t>(at);
    };
    const auto& chipsetRootKey = *layout.chipsetRootCert->fields().root_pubkey_data->fields().root_pubkey->fields().rsa;
    const auto& chipsetLvl1Key = *layout.chipsetLvl1Cert->fields().cmn->fields().cert_pubkey->fields().rsa;
    const auto& deviceLvl1Keys = layout.deviceLvl1Cert->fields().cmn->fields().cert_pubkey->fields();
    // The byte at `offset` of the block set to `value`, under a renewed checksum.
    const auto keyEdited = [&](size_t block, std::vector<std::pair<size_t, unsigned char>> edits) {
        Bytes b = keyed;
        for (const auto& [offset, value] : edits) b.at(block + offset) = value;
        return checksumRenewed(std::move(b), 0, keyed.size());
    };
    const size_t words = 16, level = 16;  // the RSA block's word count, the ML-DSA block's level
    ASSERT_EQ(keyed.at(keyBlockAt(*deviceLvl1Keys.rsa) + words), 64u);
    ASSERT_EQ(keyed.at(keyBlockAt(chipsetRootKey) + words), 128u);
    const std::string malformed = " certificate is in the clear (its header is intact) but holds no well-formed key";
    const std::string keptTemplate = "infile-template-bb1st";
    cases.push_back({"kept certificates: unchanged", &keptCertificates, keptTemplate, {}, ""});
    cases.push_back({"kept device level-1 certificate: RSA word count", &keptCertificates, keptTemplate,
                     keyEdited(keyBlockAt(*deviceLvl1Keys.rsa), {{words, 65}}),
                     "the RSA key block of the device level-1" + malformed});
    cases.push_back({"kept device level-1 certificate: ML-DSA level", &keptCertificates, keptTemplate,
                     keyEdited(keyBlockAt(*deviceLvl1Keys.pqc), {{level, 9}}),
                     "the ML-DSA key block of the device level-1" + malformed});
    cases.push_back({"kept chipset level-1 certificate: RSA word count", &keptCertificates, keptTemplate,
                     keyEdited(keyBlockAt(chipsetLvl1Key), {{words, 65}}), "the RSA key block of the chipset level-1" + malformed});
    cases.push_back({"chipset root certificate kept without an index: RSA word count", &keptCertificates, keptTemplate,
                     keyEdited(keyBlockAt(chipsetRootKey), {{words, 129}}), "the RSA key block of the chipset root" + malformed});
    cases.push_back({"kept device level-1 certificate: header and word count, as if encrypted", &keptCertificates, keptTemplate,
                     keyEdited(keyBlockAt(*deviceLvl1Keys.rsa), {{0, 0x00}, {words, 65}}), ""});

    cases.push_back({"chipset header template: written under another device half", &chipsetHeader,
                     "infile-template-chipset-fip-header", headerPq, ""});
    cases.push_back({"header: written under another device half", &deviceFip, "infile-template-device-fip-header", headerPq,
                     "the header is laid out under --device-authen-algorithm rsa,mldsa-draft1, not this run's rsa,none"});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.damaged.empty() ? std::string() : two.write("damaged", c.damaged);
        if (c.fault.empty()) {
            two.expectSuccess(path.empty() ? c.run->args : withFile(c.run->args, c.option, path), c.run->out);
            c.run->expectSound();
            for (const auto& f : c.run->outputs) std::filesystem::remove(f);
            continue;
        }
        two.expectFailure(withFile(c.run->args, c.option, path),
                          {c.run->out + "ERROR: --" + c.option + " '" + path + "': " + c.fault + "\n", ""});
        for (const auto& f : c.run->outputs) EXPECT_FALSE(testsupport::fileExists(f)) << f;
    }
}

}  // namespace
