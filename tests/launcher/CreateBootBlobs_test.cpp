// create-boot-blobs from end to end through the built binary: the first boot blob, BL2E and BL2X
// layouts of belm and gral under "rsa,none" and "rsa,mldsa-draft1", every certificate and data
// block signature checked over the decrypted plaintext by the independent block verifier, the
// ProtKeys against the reference key ladder, root-certificate hashes, partial hashes, the
// two-run flow with ready-made blobs and templates, and the run's error outcomes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mbedtls/aes.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/AuthScheme.h"
#include "data/Records.h"
#include "helper/Hash.h"
#include "support/Bytes.h"
#include "support/BlockVerifier.h"
#include "support/MLDSAKeyFiles.h"
#include "support/AesReference.h"
#include "support/Run.h"
#include "support/Schemes.h"
#include "support/ToolRun.h"

namespace {

using testsupport::TempDir;
using testsupport::ToolRun;
using testsupport::le32x4;
using testsupport::cat;
using testsupport::keyPath;
using testsupport::Bytes;
using testsupport::sha256;
using testsupport::slice;
using testsupport::pattern;
using testsupport::le32;
using testsupport::schemePair;
using testsupport::privateRsaKey;
// A block's ProtKey from the key ladder over its DUID label and an EPK pair.
const auto& blockKey = testsupport::ladderProtKey;

// ---- small tools --------------------------------------------------------------------------------

const Bytes kDefaultControl = testsupport::defaultControl();

// ---- where everything lies, from the structure sizes ---------------------------------------------

constexpr size_t kRsaBlock = 1072, kPqcBlock = 2624, kRsaArea = 512, kPqcArea = 4640;

// Public-key block bytes a certificate carries: 1072 for the classic half and 2624 for the ML-DSA
// half when present. "rsa,none" gives 1072 and "rsa,mldsa-draft1" gives 3696.
size_t keyBlocks(const data::AuthScheme& a) { return (a.hasClassic() ? kRsaBlock : 0) + (a.hasPQC() ? kPqcBlock : 0); }
// One signature set: a 16-byte control word, then a 512-byte RSA area and/or a 4640-byte ML-DSA
// area. "rsa,none" gives 528 and "rsa,mldsa-draft1" gives 5168.
size_t sigSet(const data::AuthScheme& a) { return 16 + (a.hasClassic() ? kRsaArea : 0) + (a.hasPQC() ? kPqcArea : 0); }
// Root certificate: metadata, index and reserved bytes, nonce, key blocks, DUID.
size_t rootCertSize(const data::AuthScheme& a) { return 272 + 32 + 16 + keyBlocks(a) + 16; }
// Level certificate common part: header, nonce, key blocks, EPK pair, data.
size_t lvlCmnSize(const data::AuthScheme& a) { return 16 + 16 + keyBlocks(a) + 64 + 64; }
// Common part, 32 bytes, then one signature set. Under "rsa,none": (16+16+1072+64+64) + 32 + 528 =
// 1792 bytes. The root certificate is 272+32+16+1072+16 = 1408.
size_t lvlCertSize(const data::AuthScheme& a) { return lvlCmnSize(a) + 32 + sigSet(a); }
// A level certificate's nonce follows its common header.
constexpr size_t kLvlNonce = sizeof(__krv_cmn_hdr), kNonceSize = 16;

// Per-family inputs of the layout arithmetic: the ESP sub-image sizes (device init, a reserved
// gap, the chipset-init payload), the three payload sizes, and whether a DDR block lies in the ESP
// or gralPadding bytes take its place.
struct Family {
    const char* word;
    size_t deviceInit, reserved, chipsetInit;  // ESP sub-image sizes of the family's table
    size_t bl2Payload, bl2ePayload, bl2xPayload;
    bool ddrInEsp;  // gral keeps padding in its place
};
// SetUp asserts that layoutOf over these values reproduces the golden sizes in kSignedCases. A
// wrong entry here therefore fails every signed case, and also changes the payload files the tests
// write.
const Family kBelm{"belm", 0x1000, 0x3C0, 0x800, 0x24BA0, 0x10000, 0x10000, true};
const Family kGral{"gral", 0x1C00, 0x1E0, 0x800, 0x31760, 0x18000, 0x18000, false};

// Bytes that take the DDR block's place in gral's ESP, chosen by which halves use ML-DSA: 0x20
// with neither, 0x120 with only the device half, 0x300 with only the chipset half, and 0 with
// both.
size_t gralPadding(const data::KRVScheme& s)
{
    const bool c = s.chipset.hasPQC(), d = s.device.hasPQC();
    return !c && !d ? 0x20 : (!c && d ? 0x120 : (c && !d ? 0x300 : 0));
}

// First-boot-blob offsets of the five certificates, the ESP and the BL2 core, plus ESP-relative
// offsets of the ESP's parts and the sizes of the ESP, the BL2 core and the two separate blobs.
struct Layout {
    size_t csRoot, csLvl1, csLvl2, dvRoot, dvLvl1, esp, core, total;
    size_t espSize, lvl2Cert, deviceInit, chipsetInit, chipsetInitSize, ddrFw, ddrFwSize;  // ESP-relative
    size_t coreSize, bl2e, bl2x;
};

// Places the parts in order: chipset root, chipset level 1 and 2, device root and level 1, the
// ESP, the BL2 core, and a 32-byte checksum. Inside the ESP, the first 0x80 bytes hold its header
// fields. Then come the device level-2 certificate's common part, 48 more bytes, device init, the
// reserved gap, the chipset-init and DDR blocks, and a device-signed trailer. Belm under
// "rsa,none": the certificates end at 0x2000, the ESP is 10224 bytes and the core 151536, which
// gives the golden 0x29800.
Layout layoutOf(const Family& f, const data::KRVScheme& s)
{
    Layout l{};
    l.csRoot = 0;
    l.csLvl1 = rootCertSize(s.chipset);
    l.csLvl2 = l.csLvl1 + lvlCertSize(s.chipset);
    l.dvRoot = l.csLvl2 + lvlCertSize(s.chipset);
    l.dvLvl1 = l.dvRoot + rootCertSize(s.device);
    l.esp = l.dvLvl1 + lvlCertSize(s.device);
    l.lvl2Cert = 0x80;
    l.deviceInit = l.lvl2Cert + lvlCmnSize(s.device) + 48;
    l.chipsetInit = l.deviceInit + f.deviceInit + f.reserved;
    l.chipsetInitSize = 16 + f.chipsetInit + 32 + sigSet(s.chipset);
    l.ddrFw = l.chipsetInit + l.chipsetInitSize;
    // Belm's DDR block is a frame with no payload: 16 nonce bytes, 32 bytes and a chipset
    // signature set, 576 bytes under "rsa,none".
    l.ddrFwSize = f.ddrInEsp ? 16 + 32 + sigSet(s.chipset) : gralPadding(s);
    l.espSize = l.ddrFw + l.ddrFwSize + 32 + sigSet(s.device);
    l.core = l.esp + l.espSize;
    // The BL2 core carries a chipset set and then a device set after its payload.
    l.coreSize = 16 + f.bl2Payload + 32 + sigSet(s.chipset) + sigSet(s.device);
    l.total = l.core + l.coreSize + 32;
    // The separate BL2E and BL2X blobs use the same double-signed frame plus 32 more bytes, and
    // BL2E is preceded by 0x2000 zero bytes. Under "rsa,none" the frame is 1136 bytes, which gives
    // belm 0x2000 + 0x10000 + 1136 = 0x12470 and 0x10000 + 1136 = 0x10470.
    const size_t dbl = 16 + 32 + sigSet(s.chipset) + sigSet(s.device) + 32;
    l.bl2e = 0x2000 + f.bl2ePayload + dbl;
    l.bl2x = f.bl2xPayload + dbl;
    return l;
}

// ---- keys of a fully signed run ---------------------------------------------------------------------

struct MLDSAKeys {
    // ML-DSA key object, used by the verifier, with the PEM files written for its private and
    // public halves for the tool.
    testsupport::MLDSATestKey key;
    std::string priv, pub;
};

// Signers per level and the next-level public keys that the certificates carry.
struct Keys {
    // Temporary directory that holds the generated ML-DSA PEM files for as long as the static Keys
    // object lives.
    TempDir dir;
    std::string rsa2048 = keyPath("test-rsa2048.pem"), rsa2048b = keyPath("test-rsa2048-b.pem");
    std::string rsa4096 = keyPath("test-rsa4096.pem");
    std::string pub2048 = keyPath("test-rsa2048-pub.pem"), pub2048b = keyPath("test-rsa2048-b-pub.pem");
    std::string pub4096 = keyPath("test-rsa4096-pub.pem");
    std::map<std::string, MLDSAKeys> pq;  // by level name

    // Makes one ML-DSA key per level from its own 32-byte seed, 0x40 for cs-root up to 0x45 for
    // dv-lvl2, and writes both PEM texts into dir. The RSA keys are fixture files found by
    // keyPath.
    Keys()
    {
        unsigned char seed = 0x40;
        for (const char* level : {"cs-root", "cs-lvl1", "cs-lvl2", "dv-root", "dv-lvl1", "dv-lvl2"}) {
            MLDSAKeys k;
            k.key = testsupport::makeMLDSAKey(2, Bytes(32, seed++));
            const std::string privText = testsupport::privateKeyPem(k.key), pubText = testsupport::publicKeyPem(k.key);
            k.priv = dir.write(std::string(level) + ".pem", Bytes(privText.begin(), privText.end()));
            k.pub = dir.write(std::string(level) + "-pub.pem", Bytes(pubText.begin(), pubText.end()));
            pq[level] = k;
        }
    }
    // The verifier's keys of one level: its RSA key file and, under a scheme with ML-DSA, its ML-DSA key.
    testsupport::SetKeys set(const std::string& rsaPath, const std::string& level, const data::AuthScheme& a) const
    {
        testsupport::SetKeys k = privateRsaKey(rsaPath);
        // map::at throws for a level name that is not in pq, so a misspelt level fails the test
        // instead of verifying without an ML-DSA key.
        if (a.hasPQC()) k.mldsaPublicKey = pq.at(level).key.publicKey;
        return k;
    }
};

// Built once on first use, so key generation and the file writes are shared by every test in the
// binary.
const Keys& keys()
{
    static const Keys k;
    return k;
}

// ---- running the tool ----------------------------------------------------------------------------

struct Outputs {
    // Result of the tool run. The three blobs are read only when the status is 0 and stay empty
    // otherwise.
    testsupport::RunResult r;
    Bytes bb1st, bl2e, bl2x;
};

// Puts the family and the three output paths in dir first, then the extra options. It expects
// success with the family echo line as the run's output before reading the files back.
Outputs runOk(const ToolRun& dir, const char* family, const std::vector<std::string>& extra)
{
    Outputs o;
    o.r = dir.expectSuccess(cat({"create-boot-blobs", "--krv-family", family, "--outfile-bb1st", dir.file("bb1st"),
                                 "--outfile-blob-bl2e", dir.file("bl2e"), "--outfile-blob-bl2x", dir.file("bl2x")},
                                extra),
                            std::string("krv_family: ") + family + "\n");
    if (o.r.status == 0) {
        o.bb1st = dir.read("bb1st");
        o.bl2e = dir.read("bl2e");
        o.bl2x = dir.read("bl2x");
    }
    return o;
}

// Runs the block verifier over bytes[at, at+length). sets holds one entry of signer keys per
// signature set in order, protKey is passed as the decryption key, and duid is the label the block
// must carry. partials asks for SHA-256 partial states in the second set. A failure is reported
// together with the label and the report's description, and the report is still returned for
// further checks.
testsupport::BlockReport verify(const Bytes& bytes, size_t at, size_t length, const testsupport::BlockSpec& spec,
                                const std::vector<testsupport::SetKeys>& sets, const Bytes& protKey,
                                const std::string& duid, bool partials = false)
{
    testsupport::VerifyInput in;
    in.sets = sets;
    in.protKey = protKey;
    in.duidLabel = duid;
    in.expectPartialsInSecondSet = partials;
    EXPECT_LE(at + length, bytes.size());
    auto r = testsupport::verifyBlock(bytes.data() + at, length, spec, in);
    EXPECT_TRUE(r.ok()) << duid << ": " << r.describe();
    return r;
}

// 16-byte control word of the given signature set, sliced from the decrypted plaintext at the
// offset the verifier reported. at() throws when the report has fewer sets.
Bytes control(const testsupport::BlockReport& r, size_t set)
{
    const size_t c = r.offsets.sets.at(set).control;
    return slice(r.plain, c, c + 16);
}

// Every signature area of the report's sets was checked (RSA and, under ML-DSA, ML-DSA).
void expectChecked(const testsupport::BlockReport& r, const std::vector<data::AuthScheme>& schemes)
{
    // ASSERT, because the loop indexes the report's sets by the scheme count.
    ASSERT_EQ(r.sets.size(), schemes.size());
    for (size_t i = 0; i < schemes.size(); ++i) {
        EXPECT_EQ(r.sets[i].rsaChecked, schemes[i].hasClassic()) << "set " << i;
        EXPECT_EQ(r.sets[i].pqcChecked, schemes[i].hasPQC()) << "set " << i;
    }
}

// A SHA-256 partial record resumes, over the bytes after the range it holds, to the digest of
// the whole range.
void expectResumes(const Bytes& record, const Bytes& plain, size_t from, size_t heldUpTo, size_t upTo)
{
    // The record is 128 bytes and opens with the '#QZR' tag and the first 4 bytes of the SHA-256
    // of its label text. The hash then imports the state, takes plain[heldUpTo, upTo) and must
    // produce the digest of plain[from, upTo). In the BL2 checks, from is 16, just past the nonce.
    ASSERT_EQ(record.size(), 128u);
    EXPECT_EQ(slice(record, 0, 4), Bytes({'#', 'Q', 'Z', 'R'}));
    EXPECT_EQ(slice(record, 4, 8), slice(sha256("SHA256 PARTIAL RESULT"), 0, 4));
    helper::Hash h;
    h.init();
    h.importPartial(reinterpret_cast<const sha256_partial_t*>(record.data()));
    h.update(plain.data() + heldUpTo, upTo - heldUpTo);
    unsigned char d[32];
    h.finish(d);
    EXPECT_EQ(Bytes(d, d + 32), sha256(plain.data() + from, upTo - from));
}

// ---- the fully signed and encrypted run ------------------------------------------------------------

// A fully signed and encrypted run of a family under one scheme on both chains; the named check
// groups below each look at one part of its outputs.
struct SignedCase {
    const Family* family;
    const char* scheme;
    // Golden byte sizes of the first boot blob, BL2E and BL2X. SetUp checks both the tool's
    // outputs and layoutOf against them.
    size_t total, bl2e, bl2x;  // golden sizes
};

// Belm and gral, each under the classic and the hybrid scheme on both chains. The hybrid BL2E
// grows by 0x148B0 - 0x12470 = 9280 bytes, two 4640-byte ML-DSA areas, one per signature set.
const SignedCase kSignedCases[] = {
    {&kBelm, "rsa,none", 0x29800, 0x12470, 0x10470},
    {&kBelm, "rsa,mldsa-draft1", 0x36680, 0x148B0, 0x128B0},
    {&kGral, "rsa,none", 0x36BC0, 0x1A470, 0x18470},
    {&kGral, "rsa,mldsa-draft1", 0x42800, 0x1C8B0, 0x1A8B0},
};

// The ProtKeys the run writes, by option suffix, with the DUID label each is derived for.
const std::vector<std::pair<std::string, std::string>> kProtKeys = {
    {"bl2", "DUID/BLOB: BL2"},
    {"bl2e", "DUID/BLOB: BL2E (REE)"},
    {"bl2x", "DUID/BLOB: BL2X (TEE)"},
    {"csinit-params", "DUID/BLOB: CHIPSET INITIALIZATION PARAMETERS"},
    {"ddr-fwdata", "DUID/BLOB: CHIPSET DDR FIRMWARE AND DATA"},
    {"ddrfw-ddr3-1d", "DUID/BLOB: CHIPSET DDR FIRMWARE - DDR3 1D"},
    {"ddrfw-ddr4-1d", "DUID/BLOB: CHIPSET DDR FIRMWARE - DDR4 1D"},
    {"ddrfw-ddr4-2d", "DUID/BLOB: CHIPSET DDR FIRMWARE - DDR4 2D"},
    {"ddrfw-lpddr3-1d", "DUID/BLOB: CHIPSET DDR FIRMWARE - LPDDR3 1D"},
    {"ddrfw-lpddr4-1d", "DUID/BLOB: CHIPSET DDR FIRMWARE - LPDDR4 1D"},
    {"ddrfw-lpddr4-2d", "DUID/BLOB: CHIPSET DDR FIRMWARE - LPDDR4 2D"},
};

// Runs the case with every signer, EPK pair, root key and output given, and checks the output
// sizes against the golden sizes and the layout worked out above.
class SignedEncryptedRun : public ::testing::TestWithParam<SignedCase> {
protected:
    // Each TEST_P gets a new fixture, so the tool runs once per check group. A ProtKey output is
    // requested for each kProtKeys entry. Every output size is then asserted against the golden
    // value and against layoutOf, so a layout change stops the group before any offset is used.
    void SetUp() override
    {
        std::vector<std::string> args = runArgs();
        for (const auto& [name, duid] : protKeys) args = cat(args, {"--outfile-protkey-" + name, dir.file("pk-out-" + name)});
        o = runOk(dir, f.word, args);
        ASSERT_EQ(o.bb1st.size(), c.total);
        ASSERT_EQ(l.total, c.total);
        ASSERT_EQ(o.bl2e.size(), c.bl2e);
        ASSERT_EQ(l.bl2e, c.bl2e);
        ASSERT_EQ(o.bl2x.size(), c.bl2x);
        ASSERT_EQ(l.bl2x, c.bl2x);
    }

    // Every signer, public key, EPK pair, root key, nonce and version value for a full run. The
    // root indices 1 and 2 are read back from the root certificates. The versions 5/6 and 3/4 and
    // the segment ids 9 and 11 reappear in the control words the later groups expect.
    std::vector<std::string> runArgs() const
    {
        std::vector<std::string> args = {
            "--chipset-authen-algorithm", c.scheme, "--device-authen-algorithm", c.scheme,
            "--infile-bl2-payload", dir.write("bl2", bl2), "--infile-bl2e-payload", dir.write("bl2e-p", bl2e),
            "--infile-bl2x-payload", dir.write("bl2x-p", bl2x), "--infile-dvinit-params", dir.write("dv", dvInit),
            "--infile-csinit-params", dir.write("cs", csInit),
            "--infile-signkey-chipset-root", k.rsa4096, "--infile-signkey-chipset-lvl1", k.rsa2048,
            "--infile-signkey-chipset-lvl2", k.rsa4096, "--infile-signkey-device-root", k.rsa4096,
            "--infile-signkey-device-lvl1", k.rsa2048b, "--infile-signkey-device-lvl2", k.rsa2048,
            "--chipset-rootrsa-index", "1", "--device-rootrsa-index", "2",
            "--infile-pubkey-chipset-lvl1cert", k.pub2048, "--infile-pubkey-chipset-lvl2cert", k.pub4096,
            "--infile-pubkey-device-lvl1cert", k.pub2048b, "--infile-pubkey-device-lvl2cert", k.pub2048,
            "--infile-epks-chipset-rootcert", dir.write("cs-root-epk", csRootEpk),
            "--infile-epks-chipset-lvl1cert", dir.write("cs-l1-epk", csL1Epk),
            "--infile-epks-chipset-lvl2cert", dir.write("cs-l2-epk", csL2Epk),
            "--infile-epks-device-lvl1cert", dir.write("dv-l1-epk", dvL1Epk),
            "--infile-epks-device-lvl2cert", dir.write("dv-l2-epk", dvL2Epk),
            "--infile-aes256-chipset-rootkey-2", dir.write("crk2", crk2),
            "--infile-aes256-chipset-rootkey-3", dir.write("crk3", crk3),
            // A file key beside the root key is not used.
            "--infile-aes256-csinit-params", dir.write("pk-cs", pattern(32, 16)),
            "--infile-nonce-blob-bl2", dir.write("n-bl2", nonceBl2),
            "--infile-nonce-csinit-params", dir.write("n-cs", nonceCsInit),
            "--infile-nonce-device-lvl1rsa", dir.write("n-dvl1", nonceDvL1),
            "--val-chipset-segid", "0x100000007", "--val-chipset-krv-vers", "5", "--val-chipset-tee-vers", "6",
            "--val-device-krv-segid", "9", "--val-device-krv-vers", "3", "--val-device-vendor-segid", "11",
            "--val-device-tee-vers", "4", "--val-szmin-default-areas", "0x1234",
            "--outfile-sha256partial-bl2", dir.file("p-bl2"), "--outfile-sha256partial-bl2e", dir.file("p-bl2e"),
            "--outfile-hash-chipset-rootcert", dir.file("h-cs"), "--outfile-hash-device-rootcert", dir.file("h-dv")};
        // Four root public keys per chain, all the same 4096-bit key file, and under ML-DSA a root
        // ML-DSA key for each index as well.
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            args = cat(args, {"--infile-pubkey-chipset-rootrsa-" + n, k.pub4096, "--infile-pubkey-device-rootrsa-" + n, k.pub4096});
            if (pqc) {
                args = cat(args, {"--infile-pubkey-chipset-root-" + n + "-pqc", k.pq.at("cs-root").pub,
                                  "--infile-pubkey-device-root-" + n + "-pqc", k.pq.at("dv-root").pub});
            }
        }
        // Only under ML-DSA: ML-DSA signers for all six levels and the two next-level ML-DSA
        // public keys the certificates carry.
        if (pqc) {
            args = cat(args, {"--infile-signkey-chipset-root-pqc", k.pq.at("cs-root").priv,
                              "--infile-signkey-chipset-lvl1-pqc", k.pq.at("cs-lvl1").priv,
                              "--infile-signkey-chipset-lvl2-pqc", k.pq.at("cs-lvl2").priv,
                              "--infile-signkey-device-root-pqc", k.pq.at("dv-root").priv,
                              "--infile-signkey-device-lvl1-pqc", k.pq.at("dv-lvl1").priv,
                              "--infile-signkey-device-lvl2-pqc", k.pq.at("dv-lvl2").priv,
                              "--infile-pubkey-chipset-lvl1cert-pqc", k.pq.at("cs-lvl1").pub,
                              "--infile-pubkey-device-lvl2cert-pqc", k.pq.at("dv-lvl2").pub});
        }
        return args;
    }

    // Members are initialised in declaration order, so the ones computed from the parameter
    // (family, scheme, layout) must stay below it.
    const SignedCase& c = GetParam();
    const Family& f = *c.family;
    const data::KRVScheme s = schemePair(c.scheme, c.scheme);
    const bool pqc = s.chipset.hasPQC();
    const Keys& k = keys();
    const Layout l = layoutOf(f, s);
    const std::vector<std::pair<std::string, std::string>>& protKeys = kProtKeys;
    // Per-test temporary directory for the input files written by runArgs and for every output.
    ToolRun dir;
    // Fixed byte patterns, each with its own second argument, so the checks can tell which input
    // ended up where.
    const Bytes crk2 = pattern(32, 1), crk3 = pattern(32, 2);
    const Bytes csL1Epk = pattern(64, 3), csL2Epk = pattern(64, 4), dvL1Epk = pattern(64, 5), dvL2Epk = pattern(64, 6);
    const Bytes csRootEpk = pattern(64, 7);
    const Bytes bl2 = pattern(f.bl2Payload, 8), bl2e = pattern(f.bl2ePayload, 9), bl2x = pattern(f.bl2xPayload, 10);
    const Bytes dvInit = pattern(f.deviceInit, 11), csInit = pattern(f.chipsetInit, 12);
    const Bytes nonceBl2 = pattern(16, 13), nonceCsInit = pattern(16, 14), nonceDvL1 = pattern(16, 15);
    Outputs o;
};

TEST_P(SignedEncryptedRun, ProtKeysFromTheLadder)
{
    // ProtKeys: each from its root key, DUID and the chipset level-1 (BL2X: level-2) EPK pair.
    for (const auto& [name, duid] : protKeys) {
        SCOPED_TRACE(name);
        const std::string path = dir.file("pk-out-" + name);
        // Only BL2 derives from chipset root key 3; every other block derives from root key 2.
        const Bytes& root = name == "bl2" ? crk3 : crk2;
        // BL2X takes the level-2 EPK pair; every other block takes the level-1 pair.
        EXPECT_EQ(testsupport::readBytes(path), blockKey(root, duid, name == "bl2x" ? csL2Epk : csL1Epk));
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Only the owner read and write permission bits may be set on each ProtKey file.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

TEST_P(SignedEncryptedRun, ChecksumAndRootCertificates)
{
    // The first boot blob ends with the SHA-256 of every byte before it.
    EXPECT_EQ(slice(o.bb1st, l.total - 32, l.total), sha256(o.bb1st.data(), l.total - 32));

    // Root certificates: the hash outputs are the SHA-256 of the 272-byte metadata; the
    // selected index and the EPK pair given.
    EXPECT_EQ(testsupport::readBytes(dir.file("h-cs")), sha256(o.bb1st.data() + l.csRoot, 272));
    EXPECT_EQ(testsupport::readBytes(dir.file("h-dv")), sha256(o.bb1st.data() + l.dvRoot, 272));
    // The chipset root certificate carries the given root EPK pair at bytes 144 to 208 of its
    // metadata.
    EXPECT_EQ(slice(o.bb1st, l.csRoot + 144, l.csRoot + 208), csRootEpk);
    // The byte right after the 272-byte metadata holds the selected root index: 1 for the chipset
    // chain and 2 for the device chain, as runArgs passed them.
    EXPECT_EQ(o.bb1st[l.csRoot + 272], 1);
    EXPECT_EQ(o.bb1st[l.dvRoot + 272], 2);
    // The 32-bit field at offset 12 of the root metadata records the certificate's own size, 1408
    // bytes under "rsa,none".
    EXPECT_EQ(le32(o.bb1st, l.csRoot + 12), rootCertSize(s.chipset));
}

TEST_P(SignedEncryptedRun, LevelCertificates)
{
    // Level certificates: signed by the level above with the nonce zeroed.
    struct Cert {
        const char* duid;
        size_t at;
        const data::AuthScheme* scheme;
        testsupport::SetKeys signer;
        Bytes control, epk;
    };
    // Each separate level certificate with its expected signer (the level above), control word and
    // EPK pair. The device level-2 certificate is not listed because it lies inside the ESP and is
    // checked with it.
    const std::vector<Cert> certs = {
        {"DUID/CERT: CHIPSET LEVEL-1 CERTIFICATE", l.csLvl1, &s.chipset, k.set(k.rsa4096, "cs-root", s.chipset),
         le32x4(7, 0xFFFFFFFF, 5, 0xFFFFFFFF), csL1Epk},
        {"DUID/CERT: CHIPSET LEVEL-2 CERTIFICATE", l.csLvl2, &s.chipset, k.set(k.rsa2048, "cs-lvl1", s.chipset),
         le32x4(7, 0xFFFFFFFF, 5, 0xFFFFFFFF), csL2Epk},
        {"DUID/CERT: DEVICE LEVEL-1 CERTIFICATE", l.dvLvl1, &s.device, k.set(k.rsa4096, "dv-root", s.device),
         le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF), dvL1Epk},
    };
    for (const Cert& cert : certs) {
        SCOPED_TRACE(cert.duid);
        // Works on a copy, because the nonce must be non-zero in the blob but is covered by the
        // signature as 16 zero bytes.
        Bytes copy = slice(o.bb1st, cert.at, cert.at + lvlCertSize(*cert.scheme));
        EXPECT_NE(slice(copy, 16, 32), Bytes(16, 0));
        std::memset(copy.data() + 16, 0, 16);
        const auto r = verify(copy, 0, copy.size(), testsupport::BlockSpec::single(*cert.scheme, false, false),
                              {cert.signer}, {}, cert.duid);
        expectChecked(r, {*cert.scheme});
        EXPECT_EQ(control(r, 0), cert.control);
        // The EPK pair follows the 16-byte header, the 16-byte nonce and the key blocks.
        const size_t epkAt = 32 + keyBlocks(*cert.scheme);
        EXPECT_EQ(slice(copy, epkAt, epkAt + 64), cert.epk);
    }
    // The device level-1 nonce is the one given by --infile-nonce-device-lvl1rsa, not a generated
    // one.
    EXPECT_EQ(slice(o.bb1st, l.dvLvl1 + 16, l.dvLvl1 + 32), nonceDvL1);
}

TEST_P(SignedEncryptedRun, CertificateData)
{
    // Certificate data of the chipset level-1 certificate: total areas, ESP, BL2 core and BL2X sizes.
    const size_t data1 = l.csLvl1 + 32 + keyBlocks(s.chipset) + 64;
    // Its first 16 bytes repeat the four 32-bit ESP values from offset 0x30. After them come the
    // ESP size, the BL2 core size and the BL2X blob size.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(le32(o.bb1st, data1 + 4 * i), le32(o.bb1st, l.esp + 0x30 + 4 * i));
    EXPECT_EQ(le32(o.bb1st, data1 + 16), l.espSize);
    EXPECT_EQ(le32(o.bb1st, data1 + 20), l.coreSize);
    EXPECT_EQ(le32(o.bb1st, data1 + 24), c.bl2x);
    // The device level-1 certificate's data starts with the ESP size.
    EXPECT_EQ(le32(o.bb1st, l.dvLvl1 + 32 + keyBlocks(s.device) + 64), l.espSize);
}

TEST_P(SignedEncryptedRun, ExternalStartupParams)
{
    // ESP: header, feature bits, sizes; signed by the device level-1 signers with the
    // level-2 certificate's nonce zeroed.
    const Bytes esp = slice(o.bb1st, l.esp, l.esp + l.espSize);
    // A 4-byte '#QZR' tag, then the first 4 bytes of the SHA-256 of the ESP label text.
    EXPECT_EQ(slice(esp, 0, 4), Bytes({'#', 'Q', 'Z', 'R'}));
    EXPECT_EQ(slice(esp, 4, 8), slice(sha256("QZR: EXTERNAL STARTUP PARAMS (STANDARD)"), 0, 4));
    EXPECT_EQ(le32(esp, 8), 0u);
    // Bytes 12 to 16 hold the ESP's own size.
    EXPECT_EQ(le32(esp, 12), l.espSize);
    Bytes flags(16, 0);
    // Feature bits as this run sets them: 0x01 in byte 0 and 0x40 in byte 15.
    flags[0] = 0x01;
    flags[15] = 0x40;
    EXPECT_EQ(slice(esp, 0x10, 0x20), flags);
    // Without flash protection the 16 bytes at 0x20 stay zero; the flash-key test expects the
    // encrypted FPK there.
    EXPECT_EQ(slice(esp, 0x20, 0x30), Bytes(16, 0));
    // The total area at 0x40 equals the value at 0x30 here, 0x44 holds the BL2 core size, and 0x48
    // holds the --val-szmin-default-areas value.
    EXPECT_EQ(le32(esp, 0x40), le32(esp, 0x30));
    EXPECT_EQ(le32(esp, 0x44), l.coreSize);
    EXPECT_EQ(le32(esp, 0x48), 0x1234u);
    EXPECT_EQ(slice(esp, l.deviceInit, l.deviceInit + f.deviceInit), dvInit);
    Bytes espCopy = esp;
    // The level-2 certificate inside the ESP is signed with its nonce zeroed, like the separate
    // level certificates.
    std::memset(espCopy.data() + l.lvl2Cert + 16, 0, 16);
    const auto re = verify(espCopy, 0, espCopy.size(), testsupport::BlockSpec::single(s.device, false, false),
                           {k.set(k.rsa2048b, "dv-lvl1", s.device)}, {}, "DUID/PARAMS: EXTERNAL STARTUP PARAMETERS");
    expectChecked(re, {s.device});
    EXPECT_EQ(control(re, 0), le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF));
    // The level-2 certificate's own control word lies 32 bytes into the trailer after its common
    // part and must match the ESP's.
    const size_t lvl2Trailer = l.lvl2Cert + lvlCmnSize(s.device);
    EXPECT_EQ(slice(esp, lvl2Trailer + 32, lvl2Trailer + 48), le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF));
    // The level-2 certificate's EPK pair sits at the usual offset after its header, nonce and key
    // blocks.
    EXPECT_EQ(slice(esp, l.lvl2Cert + 32 + keyBlocks(s.device), l.lvl2Cert + 32 + keyBlocks(s.device) + 64), dvL2Epk);
}

TEST_P(SignedEncryptedRun, ChipsetInitAndDDRBlocks)
{
    const Bytes esp = slice(o.bb1st, l.esp, l.esp + l.espSize);

    // Chipset-init block: derived key (not the file's), chipset level-1 signature, payload.
    const auto rc = verify(esp, l.chipsetInit, l.chipsetInitSize, testsupport::BlockSpec::single(s.chipset, false, true),
                           {k.set(k.rsa2048, "cs-lvl1", s.chipset)},
                           blockKey(crk2, "DUID/BLOB: CHIPSET INITIALIZATION PARAMETERS", csL1Epk),
                           "DUID/BLOB: CHIPSET INITIALIZATION PARAMETERS");
    expectChecked(rc, {s.chipset});
    // The plaintext starts with the nonce given for chipset init, then the chipset-init payload.
    EXPECT_EQ(slice(rc.plain, 0, 16), nonceCsInit);
    EXPECT_EQ(slice(rc.plain, 16, 16 + f.chipsetInit), csInit);
    // Gral has padding instead of a DDR block, so only belm's DDR block is verified.
    if (f.ddrInEsp) {
        const auto rd = verify(esp, l.ddrFw, l.ddrFwSize, testsupport::BlockSpec::single(s.chipset, false, true),
                               {k.set(k.rsa2048, "cs-lvl1", s.chipset)},
                               blockKey(crk2, "DUID/BLOB: CHIPSET DDR FIRMWARE AND DATA", csL1Epk),
                               "DUID/BLOB: CHIPSET DDR FIRMWARE AND DATA");
        expectChecked(rd, {s.chipset});
    }
}

TEST_P(SignedEncryptedRun, BL2Block)
{
    // BL2: both sets, encrypted under the key from chipset root key 3; the partial record
    // resumes to the digest of the range the second set signs.
    const std::vector<data::AuthScheme> both = {s.chipset, s.device};
    const auto rb = verify(o.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true),
                           {k.set(k.rsa2048, "cs-lvl1", s.chipset), k.set(k.rsa2048b, "dv-lvl1", s.device)},
                           blockKey(crk3, "DUID/BLOB: BL2", csL1Epk), "DUID/BLOB: BL2");
    expectChecked(rb, both);
    EXPECT_EQ(slice(rb.plain, 0, 16), nonceBl2);
    EXPECT_EQ(slice(rb.plain, 16, 16 + f.bl2Payload), bl2);
    // The stored bytes right after the nonce differ from the clear payload, which shows the core
    // is written encrypted.
    EXPECT_NE(slice(o.bb1st, l.core + 16, l.core + 80), slice(bl2, 0, 64));
    // The first set carries the chipset values (7, 5) and the second the device KRV segment id and
    // version (9, 3), each followed by an all-ones word.
    EXPECT_EQ(control(rb, 0), le32x4(7, 0xFFFFFFFF, 5, 0xFFFFFFFF));
    EXPECT_EQ(control(rb, 1), le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF));
    // The record holds the hash up to the end of the first set and must resume to the digest up to
    // the end of the second set's control word.
    expectResumes(testsupport::readBytes(dir.file("p-bl2")), rb.plain, 16, rb.offsets.sets[0].end,
                  rb.offsets.sets[1].control + 16);
}

TEST_P(SignedEncryptedRun, BL2EAndBL2XBlobs)
{
    const std::vector<data::AuthScheme> both = {s.chipset, s.device};

    // BL2E: 8192 zero bytes, then the block; BL2X: the block over the whole file.
    EXPECT_EQ(slice(o.bl2e, 0, 0x2000), Bytes(0x2000, 0));
    // BL2E's block starts after the 0x2000 zero bytes and runs to the end of the file.
    const auto r2e = verify(o.bl2e, 0x2000, o.bl2e.size() - 0x2000, testsupport::BlockSpec::dual(s, true, true),
                            {k.set(k.rsa2048, "cs-lvl1", s.chipset), k.set(k.rsa2048b, "dv-lvl1", s.device)},
                            blockKey(crk2, "DUID/BLOB: BL2E (REE)", csL1Epk), "DUID/BLOB: BL2E (REE)");
    expectChecked(r2e, both);
    EXPECT_EQ(slice(r2e.plain, 16, 16 + f.bl2ePayload), bl2e);
    EXPECT_EQ(control(r2e, 0), le32x4(7, 0xFFFFFFFF, 5, 0xFFFFFFFF));
    EXPECT_EQ(control(r2e, 1), le32x4(9, 0xFFFFFFFF, 3, 0xFFFFFFFF));
    expectResumes(testsupport::readBytes(dir.file("p-bl2e")), r2e.plain, 16, r2e.offsets.sets[0].end,
                  r2e.offsets.sets[1].control + 16);
    // BL2X is signed by the level-2 signers (the 4096-bit chipset key and the dv-lvl2 key) and
    // keyed with the chipset level-2 EPK pair.
    const auto r2x = verify(o.bl2x, 0, o.bl2x.size(), testsupport::BlockSpec::dual(s, true, true),
                            {k.set(k.rsa4096, "cs-lvl2", s.chipset), k.set(k.rsa2048, "dv-lvl2", s.device)},
                            blockKey(crk2, "DUID/BLOB: BL2X (TEE)", csL2Epk), "DUID/BLOB: BL2X (TEE)");
    expectChecked(r2x, both);
    EXPECT_EQ(slice(r2x.plain, 16, 16 + f.bl2xPayload), bl2x);
    // The BL2X controls carry the TEE versions 6 and 4, and the second set the vendor segment id
    // 11, where BL2E carries the KRV values.
    EXPECT_EQ(control(r2x, 0), le32x4(7, 0xFFFFFFFF, 6, 0xFFFFFFFF));
    EXPECT_EQ(control(r2x, 1), le32x4(11, 0xFFFFFFFF, 4, 0xFFFFFFFF));
}

// Test names such as belm_rsa_mldsa_draft1: every character that is not a letter or digit becomes
// an underscore, because gtest parameter names allow only those.
INSTANTIATE_TEST_SUITE_P(CreateBootBlobs, SignedEncryptedRun, ::testing::ValuesIn(kSignedCases),
                         [](const ::testing::TestParamInfo<SignedCase>& info) {
                             std::string name = std::string(info.param.family->word) + "_" + info.param.scheme;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// ---- templates, defaults and options ---------------------------------------------------------------

TEST(CreateBootBlobs, UnsignedTemplateWithoutInputs)
{
    // With only the three output options, each family must still yield a complete first boot blob,
    // laid out for the default-constructed scheme.
    for (const Family* f : {&kBelm, &kGral}) {
        SCOPED_TRACE(f->word);
        ToolRun dir;
        const Outputs o = runOk(dir, f->word, {});
        const data::KRVScheme s;
        const Layout l = layoutOf(*f, s);
        ASSERT_EQ(o.bb1st.size(), l.total);
        // Public-key areas erased to 0xFF after each block's header; trailers and default controls.
        EXPECT_EQ(slice(o.bb1st, l.csLvl1 + 32 + 16, l.csLvl1 + 32 + kRsaBlock), Bytes(kRsaBlock - 16, 0xFF));
        // dvRoot + 320 skips the 272-byte metadata, 32 index and reserved bytes and the 16-byte
        // nonce, which puts it at the first key block.
        EXPECT_EQ(slice(o.bb1st, l.dvRoot + 320 + 16, l.dvRoot + 320 + kRsaBlock), Bytes(kRsaBlock - 16, 0xFF));
        // The chipset level-2 certificate's signature set starts 32 bytes after its common part: a
        // default control word, then an all-zero RSA area.
        const size_t sig1 = l.csLvl2 + lvlCmnSize(s.chipset) + 32;
        EXPECT_EQ(slice(o.bb1st, sig1, sig1 + 16), kDefaultControl);
        EXPECT_EQ(slice(o.bb1st, sig1 + 16, sig1 + 16 + kRsaArea), Bytes(kRsaArea, 0));
        // No signer keys are given; the report is used here only for its controls and its
        // plaintext.
        const auto rb = verify(o.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true), {}, {},
                               "DUID/BLOB: BL2");
        EXPECT_EQ(control(rb, 0), kDefaultControl);
        EXPECT_EQ(control(rb, 1), kDefaultControl);
        // A nonce is still filled in, but the BL2 payload is all zeros.
        EXPECT_NE(slice(rb.plain, 0, 16), Bytes(16, 0));
        EXPECT_EQ(slice(rb.plain, 16, 16 + f->bl2Payload), Bytes(f->bl2Payload, 0));
        // Without signers the BL2E and BL2X second sets hold the partial states for a later run.
        verify(o.bl2e, 0x2000, o.bl2e.size() - 0x2000, testsupport::BlockSpec::dual(s, true, true), {}, {},
               "DUID/BLOB: BL2E (REE)", true);
        verify(o.bl2x, 0, o.bl2x.size(), testsupport::BlockSpec::dual(s, true, true), {}, {}, "DUID/BLOB: BL2X (TEE)", true);
        EXPECT_EQ(slice(o.bb1st, l.total - 32, l.total), sha256(o.bb1st.data(), l.total - 32));
    }
}

TEST(CreateBootBlobs, FlashKeysSubmasksAndBL2EPayloadSize)
{
    const Keys& k = keys();
    const data::KRVScheme s;
    const Layout l = layoutOf(kBelm, s);
    ToolRun dir;
    const Bytes fpk = pattern(16, 20), fppk = pattern(16, 21);
    const Bytes bl2e = pattern(0x20000, 22);
    // Flash protection with an FPK and an FPPK, a 0x20000-byte BL2E payload, signers for both
    // level-1 sets, and device sub-mask 1 with KRV version 0x12345678.
    const Outputs o = runOk(dir, "belm", {
        "--infile-aes128-others-fpk", dir.write("fpk", fpk), "--infile-aes128-others-fppk", dir.write("fppk", fppk),
        "--flag-enable-flashprot", "--infile-aes256-chipset-rootkey-2", dir.write("crk2", pattern(32, 23)),
        "--infile-bl2-payload", dir.write("bl2", pattern(kBelm.bl2Payload, 24)),
        "--infile-bl2e-payload", dir.write("bl2e-p", bl2e),
        "--infile-signkey-chipset-lvl1", k.rsa2048, "--infile-signkey-device-lvl1", k.rsa2048b,
        "--infile-pubkey-device-lvl1cert", k.pub2048b, "--infile-signkey-device-root", k.rsa4096,
        "--switch-device-lvl1cert-vers-submask", "1", "--val-device-krv-vers", "0x12345678"});

    // The ESP holds the FPK encrypted under the FPPK, while its signature covers the FPK in clear.
    const Bytes esp = slice(o.bb1st, l.esp, l.esp + l.espSize);
    // Reference encryption: one AES-128-CBC block of the FPK under the FPPK with a zero IV,
    // computed with mbedtls.
    unsigned char enc[16], iv[16] = {};
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_enc(&aes, fppk.data(), 128);
    mbedtls_aes_crypt_cbc(&aes, MBEDTLS_AES_ENCRYPT, 16, iv, fpk.data(), enc);
    mbedtls_aes_free(&aes);
    EXPECT_EQ(slice(esp, 0x20, 0x30), Bytes(enc, enc + 16));
    // Byte 0x1F of the ESP holds 0xC0 in this run.
    EXPECT_EQ(esp[0x1F], 0xC0);
    // The clear FPK is put back at 0x20 and the level-2 nonce zeroed to rebuild the bytes the
    // signature covers.
    Bytes signedEsp = esp;
    std::memcpy(signedEsp.data() + 0x20, fpk.data(), 16);
    std::memset(signedEsp.data() + l.lvl2Cert + 16, 0, 16);
    const auto re = verify(signedEsp, 0, signedEsp.size(), testsupport::BlockSpec::single(s.device, false, false),
                           {privateRsaKey(k.rsa2048b)}, {}, "DUID/PARAMS: EXTERNAL STARTUP PARAMETERS");
    // Sub-mask 1 on the ESP (and the level-2 certificate's control), 0 on the device level-1
    // certificate, 2 on the BL2 second set, 3 on the BL2E second set.
    EXPECT_EQ(control(re, 0), le32x4(0, 0xFFFFFFFF, 0x02345678, 0x0FFFFFFF));
    const size_t lvl2Trailer = l.lvl2Cert + lvlCmnSize(s.device);
    EXPECT_EQ(slice(esp, lvl2Trailer + 32, lvl2Trailer + 48), le32x4(0, 0xFFFFFFFF, 0x02345678, 0x0FFFFFFF));
    const size_t dvSig = l.dvLvl1 + lvlCmnSize(s.device) + 32;
    EXPECT_EQ(slice(o.bb1st, dvSig, dvSig + 16), le32x4(0, 0xFFFFFFFF, 0x10000000, 0xF0000000));
    const auto rb = verify(o.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true),
                           {privateRsaKey(k.rsa2048), privateRsaKey(k.rsa2048b)}, {}, "DUID/BLOB: BL2");
    EXPECT_EQ(control(rb, 1), le32x4(0, 0xFFFFFFFF, 0x02345678, 0x0FFFFFFF));

    // BL2E of the second allowed payload size, encrypted under the FPK; the total area grows.
    ASSERT_EQ(o.bl2e.size(), 0x12470u + 0x10000u);
    // BL2E is decrypted with the FPK itself rather than a ladder-derived key.
    const auto r2e = verify(o.bl2e, 0x2000, o.bl2e.size() - 0x2000, testsupport::BlockSpec::dual(s, true, true),
                            {privateRsaKey(k.rsa2048), privateRsaKey(k.rsa2048b)}, fpk, "DUID/BLOB: BL2E (REE)");
    EXPECT_EQ(slice(r2e.plain, 16, 16 + bl2e.size()), bl2e);
    EXPECT_EQ(control(r2e, 1), le32x4(0, 0xFFFFFFFF, 0x02345678, 0x0FFFFFFF));
    // The total area at 0x40 grows by the same 0x10000 over the value at 0x30.
    EXPECT_EQ(le32(esp, 0x40), le32(esp, 0x30) + 0x10000);
}

TEST(CreateBootBlobs, BL2FirstSetSwitchedOffStillSignsTheDeviceSet)
{
    // With the BL2 first set switched off, the device party signs the second set from the partial
    // states of this run's payload; the first set stays unsigned and no partial record is made.
    const Keys& k = keys();
    const data::KRVScheme s;
    const Layout l = layoutOf(kBelm, s);
    ToolRun dir;
    const Bytes bl2 = pattern(kBelm.bl2Payload, 50);
    const Outputs o = runOk(dir, "belm", {"--infile-bl2-payload", dir.write("bl2", bl2), "--switch-chipset-sign-bl2", "0",
                                          "--infile-signkey-chipset-lvl1", k.rsa2048, "--infile-signkey-device-lvl1", k.rsa2048b});
    ASSERT_EQ(o.bb1st.size(), l.total);
    // An empty SetKeys for the first set, so only the device set's RSA signature is checked.
    const auto r = verify(o.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true),
                          {testsupport::SetKeys{}, privateRsaKey(k.rsa2048b)}, {}, "DUID/BLOB: BL2");
    EXPECT_TRUE(r.sets.at(1).rsaChecked);
    EXPECT_EQ(control(r, 0), kDefaultControl);
    // The first set's RSA area stays all zeros in the plaintext.
    EXPECT_EQ(slice(r.plain, r.offsets.sets[0].rsa, r.offsets.sets[0].rsa + kRsaArea), Bytes(kRsaArea, 0));
    EXPECT_EQ(slice(r.plain, 16, 16 + kBelm.bl2Payload), bl2);
}

// ---- two runs: chipset party, then device party ------------------------------------------------------

TEST(CreateBootBlobs, TwoRunsWithReadyMadeBlobsAndTemplate)
{
    const Keys& k = keys();
    const data::KRVScheme s;
    const Layout l = layoutOf(kBelm, s);
    const Bytes bl2 = pattern(kBelm.bl2Payload, 30);

    // First party: payloads and chipset signers; every second set keeps the partial states.
    ToolRun one;
    // Payloads and chipset signers only. The verifications that follow pass partials = true
    // because each second set must hold the partial states the second run resumes from.
    const Outputs a = runOk(one, "belm", {
        "--infile-bl2-payload", one.write("bl2", bl2), "--infile-bl2e-payload", one.write("e", pattern(0x10000, 31)),
        "--infile-bl2x-payload", one.write("x", pattern(0x10000, 32)),
        "--infile-signkey-chipset-lvl1", k.rsa2048, "--infile-signkey-chipset-lvl2", k.rsa4096});
    const auto a2 = verify(a.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true), {privateRsaKey(k.rsa2048)},
                           {}, "DUID/BLOB: BL2", true);
    const auto a2e = verify(a.bl2e, 0x2000, a.bl2e.size() - 0x2000, testsupport::BlockSpec::dual(s, true, true),
                            {privateRsaKey(k.rsa2048)}, {}, "DUID/BLOB: BL2E (REE)", true);
    verify(a.bl2x, 0, a.bl2x.size(), testsupport::BlockSpec::dual(s, true, true), {privateRsaKey(k.rsa4096)}, {},
           "DUID/BLOB: BL2X (TEE)", true);

    // Second party: no payloads; the first boot blob as template and reference, the blobs as
    // ready-made inputs, device signers, a BL2 ProtKey file and a device level-1 nonce.
    ToolRun two;
    const Bytes bl2Key = pattern(32, 33), dvL1Nonce = pattern(kNonceSize, 34);
    // The second run has no payloads: everything comes from the first run's files plus the device
    // signers, a BL2 ProtKey file and a new device level-1 nonce.
    const Outputs b = runOk(two, "belm", {
        "--infile-template-bb1st", one.file("bb1st"), "--infile-blob-bb1st-ref", one.file("bb1st"),
        "--infile-blob-bl2e", one.file("bl2e"), "--infile-blob-bl2x", one.file("bl2x"),
        "--infile-signkey-device-lvl1", k.rsa2048b, "--infile-signkey-device-lvl2", k.rsa2048,
        "--infile-aes256-bl2-payload", two.write("k", bl2Key), "--infile-nonce-device-lvl1rsa", two.write("n", dvL1Nonce)});
    const auto b2 = verify(b.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true),
                           {privateRsaKey(k.rsa2048), privateRsaKey(k.rsa2048b)}, bl2Key, "DUID/BLOB: BL2");
    expectChecked(b2, {s.chipset, s.device});
    // Everything before the second set's control word is byte for byte the first run's, so the
    // second party only adds its own set.
    EXPECT_EQ(slice(b2.plain, 0, b2.offsets.sets[1].control), slice(a2.plain, 0, a2.offsets.sets[1].control));
    const auto b2e = verify(b.bl2e, 0x2000, b.bl2e.size() - 0x2000, testsupport::BlockSpec::dual(s, true, true),
                            {privateRsaKey(k.rsa2048), privateRsaKey(k.rsa2048b)}, {}, "DUID/BLOB: BL2E (REE)");
    expectChecked(b2e, {s.chipset, s.device});
    EXPECT_EQ(slice(b2e.plain, 0, b2e.offsets.sets[1].control), slice(a2e.plain, 0, a2e.offsets.sets[1].control));
    const auto b2x = verify(b.bl2x, 0, b.bl2x.size(), testsupport::BlockSpec::dual(s, true, true),
                            {privateRsaKey(k.rsa4096), privateRsaKey(k.rsa2048)}, {}, "DUID/BLOB: BL2X (TEE)");
    expectChecked(b2x, {s.chipset, s.device});
    // The template's chipset-init block and total area are taken over unchanged.
    EXPECT_EQ(slice(b.bb1st, l.esp + l.chipsetInit, l.esp + l.chipsetInit + l.chipsetInitSize),
              slice(a.bb1st, l.esp + l.chipsetInit, l.esp + l.chipsetInit + l.chipsetInitSize));
    // The ESP fields from 0x30 to 0x48, which include the total area.
    EXPECT_EQ(slice(b.bb1st, l.esp + 0x30, l.esp + 0x48), slice(a.bb1st, l.esp + 0x30, l.esp + 0x48));
    // Without a device level-1 public key the device level-1 certificate is the template's, but
    // takes the nonce given.
    const size_t nonce = l.dvLvl1 + kLvlNonce;
    // ASSERT first that the new nonce differs from the template's; otherwise the next check would
    // prove nothing.
    ASSERT_NE(slice(a.bb1st, nonce, nonce + kNonceSize), dvL1Nonce);
    EXPECT_EQ(slice(b.bb1st, nonce, nonce + kNonceSize), dvL1Nonce);
    EXPECT_EQ(slice(b.bb1st, l.dvLvl1, nonce), slice(a.bb1st, l.dvLvl1, nonce));
    EXPECT_EQ(slice(b.bb1st, nonce + kNonceSize, l.esp), slice(a.bb1st, nonce + kNonceSize, l.esp));

    // A ready-made BL2X blob without signers or keys comes out as it went in.
    ToolRun three;
    // A third run with only the ready-made BL2X blob.
    runOk(three, "belm", {"--infile-blob-bl2x", one.file("bl2x")});
    EXPECT_EQ(testsupport::readBytes(three.file("bl2x")), a.bl2x);
}

TEST(CreateBootBlobs, GralReferenceUnderALargerBlobInputScheme)
{
    // The first party lays gral out with ML-DSA on the device chain; the second signs under
    // "rsa,none" and takes the reference's BL2 core up to its own length, whose device set
    // starts with the RSA area that holds the SHA-256 partial state.
    const Keys& k = keys();
    // Chipset "rsa,none" and device "rsa,mldsa-draft1" for the first run only.
    const data::KRVScheme wide = schemePair("rsa,none", "rsa,mldsa-draft1");
    const data::KRVScheme s;
    const Layout lw = layoutOf(kGral, wide);
    const Layout l = layoutOf(kGral, s);
    ToolRun one;
    const Bytes bl2 = pattern(kGral.bl2Payload, 40);
    const Outputs a = runOk(one, "gral", {"--device-authen-algorithm", "rsa,mldsa-draft1", "--infile-bl2-payload",
                                          one.write("bl2", bl2), "--infile-signkey-chipset-lvl1", k.rsa2048});
    // Larger than the second run's blob, because its device chain carries ML-DSA key blocks and
    // signature areas.
    ASSERT_EQ(a.bb1st.size(), lw.total);
    ToolRun two;
    // The second run names the reference's scheme with --blobin-device-authen-algorithm and lays
    // out its own blob under the default scheme.
    const Outputs b = runOk(two, "gral", {"--blobin-device-authen-algorithm", "rsa,mldsa-draft1", "--infile-blob-bb1st-ref",
                                          one.file("bb1st"), "--infile-signkey-device-lvl1", k.rsa2048b});
    ASSERT_EQ(b.bb1st.size(), l.total);
    // The chipset set from the first run and the device set from this run both verify under
    // "rsa,none".
    const auto r = verify(b.bb1st, l.core, l.coreSize, testsupport::BlockSpec::dual(s, false, true),
                          {privateRsaKey(k.rsa2048), privateRsaKey(k.rsa2048b)}, {}, "DUID/BLOB: BL2");
    expectChecked(r, {s.chipset, s.device});
    EXPECT_EQ(slice(r.plain, 16, 16 + kGral.bl2Payload), bl2);
}

// ---- errors ------------------------------------------------------------------------------------------

TEST(CreateBootBlobs, ErrorsEndTheRunWithoutOutput)
{
    ToolRun dir;
    const Keys& k = keys();
    const std::string bb = dir.file("bb1st");
    const std::string pk = dir.file("pk");
    // Family echo line that every case past family selection prints.
    const std::string belm = "krv_family: belm\n";
    const std::string key32 = dir.write("key32", Bytes(32, 7));
    const std::string nonce15 = dir.write("nonce15", Bytes(15, 1));
    // One byte over the smallest allowed BL2E payload size of 0x10000.
    const std::string bl2e = dir.write("bl2e", Bytes(0x10001, 1));
    const std::string ddr = dir.write("ddr", Bytes(16, 1));
    // blobE has belm's "rsa,none" BL2E size, 0x12470 = 74864, and blobEShort is one byte less.
    // blobX has the BL2X size 0x10470 = 66672.
    const std::string blobE = dir.write("blob-e", Bytes(0x12470, 0));
    const std::string blobEShort = dir.write("blob-e-short", Bytes(0x12470 - 1, 0));
    const std::string blobX = dir.write("blob-x", Bytes(0x10470, 0));
    // One byte short of belm's 0x29800 = 169984-byte first boot blob.
    const std::string template0 = dir.write("template0", Bytes(0x29800 - 1, 0));
    // A first boot blob whose trailing SHA-256 holds: sound as a file, whatever its fields say.
    const auto sealed = [](Bytes b) {
        const Bytes sum = sha256(b.data(), b.size() - 32);
        std::copy(sum.begin(), sum.end(), b.end() - 32);
        return b;
    };
    // Zero but for the DUIDs of the blocks whose trailers a run keeps, and a total area that
    // does not fit.
    const Layout lb = layoutOf(kBelm, data::KRVScheme{});
    Bytes badTotal(lb.total, 0);
    // Setting the low byte of the ESP's total area at 0x40 to 1 gives a total too small to hold
    // the BL2E blob.
    badTotal[lb.esp + 0x40] = 1;
    using testsupport::BlockSpec;
    // Each block whose trailer a run keeps is located with the same layout offsets the signed
    // tests verify.
    testsupport::putDUID(badTotal, lb.esp + lb.chipsetInit, lb.chipsetInitSize, BlockSpec::single({}, false, true),
                         "DUID/BLOB: CHIPSET INITIALIZATION PARAMETERS");
    testsupport::putDUID(badTotal, lb.esp + lb.ddrFw, lb.ddrFwSize, BlockSpec::single({}, false, true),
                         "DUID/BLOB: CHIPSET DDR FIRMWARE AND DATA");
    testsupport::putDUID(badTotal, lb.core, lb.coreSize, BlockSpec::dual({}, false, true), "DUID/BLOB: BL2");
    const std::string templateBad = dir.write("template-bad", sealed(badTotal));
    // References laid out under "rsa,none" for runs whose device scheme is "rsa,mldsa-draft1".
    const std::string refBelm = dir.write("ref-belm", Bytes(0x29800, 0));
    const std::string refGral = dir.write("ref-gral", sealed(Bytes(0x36BC0, 0)));
    // The run lays out its own blobs with ML-DSA on the device chain, while the inputs are
    // declared "rsa,none". Example: the run's BL2E is 74864 + 4640 = 79504 bytes, one ML-DSA area
    // more than the 74864-byte input.
    const std::vector<std::string> mldsaDevice = {"--device-authen-algorithm", "rsa,mldsa-draft1",
                                                  "--blobin-device-authen-algorithm", "rsa,none"};
    std::vector<std::string> fourRootKeys;
    // Four chipset root keys, so the index and protection cases get past the missing-key check.
    for (int i = 0; i < 4; ++i) fourRootKeys = cat(fourRootKeys, {"--infile-pubkey-chipset-rootrsa-" + std::to_string(i), k.pub2048});

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    };
    // Each case has a trace name, options after the command word, and the two output texts
    // expectFailure compares in order. File-size and file-access refusals appear in the first text
    // with the second left empty; the other refusals appear in the second.
    const std::vector<Case> cases = {
        {"no family", {}, "ERROR: need to select krv-family\n", ""},
        {"family word with a capital", {"--krv-family", "Belm"}, "krv_family: Belm\n", "ERROR: unsupported KRV family: Belm\n\n"},
        {"family word with a blank", {"--krv-family", "belm "}, "krv_family: belm \n", "ERROR: unsupported KRV family: belm \n\n"},
        {"fenn version above 16 bits", {"--krv-family", "fenn", "--val-device-krv-vers", "0x10000"},
         "krv_family: fenn\n", "ERROR: invalid val-device-krv-vers: 0x00010000\n\n"},
        {"fenn segment ids differ", {"--krv-family", "fenn", "--val-device-krv-segid", "1", "--val-device-vendor-segid", "2"},
         "krv_family: fenn\n", "ERROR: val-device-krv-segid and val-device-vendor-segid must be the same\n"},
        {"DDR firmware FIP outside ardo", {"--krv-family", "belm", "--flag-enable-ddrfw-fip"},
         belm, "ERROR: KRV family belm does not support DDRFW FIP\n\n"},
        {"unknown algorithm", {"--krv-family", "belm", "--chipset-authen-algorithm", "rsa,foo"},
         belm, "ERROR: unknown chipset-authen-algorithm 'rsa,foo'\n\n"},
        {"root certificate without scheme id", {"--krv-family", "belm", "--device-authen-algorithm", "none,mldsa-draft1"},
         belm, "ERROR: the device root certificate cannot be laid out under the scheme \"none,mldsa-draft1\": it has no scheme id\n"},
        {"fixed family under ML-DSA", {"--krv-family", "corv", "--chipset-authen-algorithm", "rsa,mldsa-draft1"},
         "krv_family: corv\n",
         "ERROR: KRV family corv lays out its external start-up parameters for the schemes \"rsa,none\" (chipset) and "
         "\"rsa,none\" (device) only, not \"rsa,mldsa-draft1\" and \"rsa,none\"\n"},
        // Pairs that only the blob-input scheme makes: the refusal names its option.
        {"fixed family under a blob-input pair", {"--krv-family", "corv", "--blobin-device-authen-algorithm", "rsa,mldsa-draft1"},
         "krv_family: corv\n",
         "ERROR: KRV family corv lays out its external start-up parameters for the device scheme \"rsa,none\" only, not "
         "--blobin-device-authen-algorithm \"rsa,mldsa-draft1\"\n"},
        {"blob-input device half without scheme id", {"--krv-family", "belm", "--blobin-device-authen-algorithm", "none,mldsa-draft1"},
         belm, "ERROR: --blobin-device-authen-algorithm \"none,mldsa-draft1\" lays out no device root certificate: it has no "
               "scheme id\n"},
        {"gral pair without DDR-firmware row", {"--krv-family", "gral", "--device-authen-algorithm", "none,mldsa-draft1"},
         "krv_family: gral\n",
         "ERROR: KRV family gral has no layout of its external start-up parameters for the schemes \"rsa,none\" (chipset) "
         "and \"none,mldsa-draft1\" (device)\n"},
        {"BL2E payload of another size", {"--krv-family", "belm", "--infile-bl2e-payload", bl2e},
         belm + "ERROR: size of BL2E file must be 65536/131072/262144/1048576\n", ""},
        {"DDR firmware for belm", {"--krv-family", "belm", "--infile-ddr-fwdata", ddr}, belm + "ERROR: size of DDRFWData file must be 0\n", ""},
        {"short nonce", {"--krv-family", "belm", "--infile-nonce-blob-bl2", nonce15}, belm + "ERROR: size of blob_bl2 file must be 16\n", ""},
        {"short ProtKey", {"--krv-family", "belm", "--infile-aes128-others-fpk", key32}, belm + "ERROR: size of ProtKey file must be 16\n", ""},
        {"missing payload", {"--krv-family", "belm", "--infile-bl2-payload", dir.file("nope")},
         belm + "ERROR: cannot open BL2 file '" + dir.file("nope") + "' for reading\n", ""},
        {"template of another size", {"--krv-family", "belm", "--infile-template-bb1st", template0},
         belm + "ERROR: size of TEMPLATE: 1ST BOOT BLOB file must be 169984\n", ""},
        {"ready-made BL2E of another size", {"--krv-family", "belm", "--infile-blob-bl2e", blobEShort},
         belm + "ERROR: size of Blob BL2E file must be 74864/140400/271472/1057904\n", ""},
        {"ready-made BL2E of the blob-input scheme only", cat({"--krv-family", "belm", "--infile-blob-bl2e", blobE}, mldsaDevice),
         belm, "ERROR: Blob BL2E (74864 bytes under --blobin-device-authen-algorithm) is smaller than the blob of this run (79504 bytes)\n"},
        {"ready-made BL2X smaller than the run's", cat({"--krv-family", "belm", "--infile-blob-bl2x", blobX}, mldsaDevice),
         belm, "ERROR: Blob BL2X (66672 bytes under --blobin-device-authen-algorithm) is smaller than the blob of this run (71312 bytes)\n"},
        {"reference of the blob-input scheme", cat({"--krv-family", "belm", "--infile-blob-bb1st-ref", refBelm}, mldsaDevice),
         belm, "ERROR: REFERENCE: 1ST BOOT BLOB (169984 bytes under --blobin-device-authen-algorithm) does not have the size of the "
               "one of this run (191776 bytes)\n"},
        {"gral reference with a shorter BL2 core", cat({"--krv-family", "gral", "--infile-blob-bb1st-ref", refGral}, mldsaDevice),
         "krv_family: gral\n",
         "ERROR: BL2 of REFERENCE: 1ST BOOT BLOB (203696 bytes under --blobin-device-authen-algorithm) is smaller than the "
         "one of this run (208336 bytes)\n"},
        {"root index without keys", {"--krv-family", "belm", "--chipset-rootrsa-index", "0"}, belm,
         "ERROR: Chipset: ROOT public key 0 is missing\n"},
        {"root index out of range", cat({"--krv-family", "belm", "--chipset-rootrsa-index", "4"}, fourRootKeys), belm,
         "ERROR: invalid Root Key Index\n"},
        {"chipset root protection without key 3", cat({"--krv-family", "belm", "--chipset-rootrsa-index", "0",
          "--feature-enable-chipset-pubrsa-prot"}, fourRootKeys), belm, "ERROR: No Chipset ROOT Key (3)\n"},
        {"device root protection without key 3", {"--krv-family", "belm", "--feature-enable-device-root-pubrsa-prot"}, belm,
         "ERROR: No Device ROOT Key (3)\n"},
        {"device root protection by the chipset key", {"--krv-family", "belm", "--feature-enable-device-root-pubrsa-prot",
          "--feature-device-root-pubrsa-prot-mrk", "--infile-aes256-device-rootkey-3", key32}, belm, "ERROR: No Chipset ROOT Key (3)\n"},
        {"chipset level protection without key 2", {"--krv-family", "belm", "--feature-enable-chipset-pubrsa-prot",
          "--infile-pubkey-chipset-lvl1cert", k.pub2048}, belm, "ERROR: No Chipset ROOT Key (2)\n"},
        {"device level-1 protection without key 2", {"--krv-family", "belm", "--feature-enable-device-lvl1-pubrsa-prot"}, belm,
         "ERROR: No Device ROOT Key (2)\n"},
        {"device level-2 protection without key 2", {"--krv-family", "belm", "--feature-enable-device-lvlx-pubrsa-prot"}, belm,
         "ERROR: No Device ROOT Key (2)\n"},
        {"template with an inconsistent total area", {"--krv-family", "belm", "--infile-template-bb1st", templateBad}, belm,
         "ERROR: size of BLOB BL2E is not consistent with value of KRV Total Area\n"},
        {"device signer for BL2 without payload or partial states", {"--krv-family", "belm", "--infile-signkey-device-lvl1", k.rsa2048},
         belm, "ERROR: invalid SHA256 partial result\n"},
        {"ProtKey from a file is not written", {"--krv-family", "belm", "--infile-aes256-bl2-payload", key32, "--outfile-protkey-bl2", pk},
         belm, "ERROR: protkey does not exist (for storing to " + pk + ")\n"},
        {"BL2E under the FPK has no derived key", {"--krv-family", "belm", "--infile-aes128-others-fpk", dir.write("fpk", Bytes(16, 2)),
          "--flag-enable-flashprot", "--infile-aes256-chipset-rootkey-2", key32, "--outfile-protkey-bl2e", pk},
         belm, "ERROR: protkey does not exist (for storing to " + pk + ")\n"},
        {"BL2E partial record without its first set", {"--krv-family", "belm", "--infile-signkey-chipset-lvl1", k.rsa2048,
          "--feature-bl2e-sigprot-mode", "--outfile-sha256partial-bl2e", pk}, belm, "ERROR: invalid buffer pointer of BL2E SHA256 Partial\n\n"},
        {"root hash without index", {"--krv-family", "belm", "--outfile-hash-device-rootcert", pk}, belm,
         "ERROR: invalid buffer pointer of HASH of Device RootCert\n\n"},
        {"unwritable output", {"--krv-family", "belm", "--outfile-blob-bl2x", dir.file("no/dir/x")},
         belm + "ERROR: cannot open BL2X Blob file '" + dir.file("no/dir/x") + "' for writing\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = cat({"create-boot-blobs"}, c.args);
        // Every case but the output ones asks for the first boot blob too: none may be written.
        const bool outputCase = std::find(c.args.begin(), c.args.end(), pk) != c.args.end() ||
                                std::string(c.name) == "unwritable output";
        // bb is added so that each of these cases also shows no first boot blob is written.
        if (!outputCase) args = cat(args, {"--outfile-bb1st", bb});
        dir.expectFailure(args, {c.out, c.err});
        EXPECT_FALSE(testsupport::fileExists(bb));
        EXPECT_FALSE(testsupport::fileExists(pk));
    }
}

}  // namespace

TEST(CreateBootBlobs, FPKWithoutFlashProtectionLeavesBL2EClear)
{
    // The FPK encrypts BL2E only under --flag-enable-flashprot; given alone it encrypts nothing.
    const Keys& k = keys();
    const data::KRVScheme s;
    ToolRun dir;
    const Bytes bl2e = pattern(0x10000, 31);
    const Outputs o = runOk(dir, "belm", {
        "--infile-aes128-others-fpk", dir.write("fpk", pattern(16, 30)),
        "--infile-bl2-payload", dir.write("bl2", pattern(kBelm.bl2Payload, 32)),
        "--infile-bl2e-payload", dir.write("bl2e-p", bl2e),
        "--infile-signkey-chipset-lvl1", k.rsa2048, "--infile-signkey-device-lvl1", k.rsa2048b});
    // No ProtKey is passed, and the blob's bytes must match the clear payload directly, so BL2E is
    // checked both through the verifier and in the stored file.
    const auto r = verify(o.bl2e, 0x2000, o.bl2e.size() - 0x2000, testsupport::BlockSpec::dual(s, true, true),
                          {privateRsaKey(k.rsa2048), privateRsaKey(k.rsa2048b)}, {}, "DUID/BLOB: BL2E (REE)");
    EXPECT_EQ(slice(o.bl2e, 0x2000 + 16, 0x2000 + 16 + bl2e.size()), bl2e) << "BL2E must be written in clear";
    EXPECT_EQ(slice(r.plain, 16, 16 + bl2e.size()), bl2e);
}
