// Every signature a run places is verified first: signer faults end the run with one line and no output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "data/AuthScheme.h"
#include "support/BlockVerifier.h"
#include "support/Bytes.h"
#include "support/MLDSAKeyFiles.h"
#include "support/ToolRun.h"

namespace {

using testsupport::Bytes;
using testsupport::cat;
using testsupport::keyPath;

Bytes noise(size_t n, unsigned seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(((i + seed) * 2654435761u) >> 13);
    return b;
}

// A signing command that answers with the bytes `sig` (saved in the run's folder), whatever it is
// asked to sign.
std::string replyingWith(const testsupport::ToolRun& r, const std::string& name, const Bytes& sig)
{
    return "python3 '" + testsupport::scriptsDir() + "/fake_signer.py' ok '" + r.write(name, sig) + "' '" +
           r.file(name + ".req") + "'";
}

TEST(SignatureCheck, SignerFaultsEndTheRunWithoutOutput)
{
    testsupport::ToolRun r;
    const std::string rsa2048 = keyPath("test-rsa2048.pem"), rsa2048b = keyPath("test-rsa2048-b.pem");
    const std::string pub2048 = keyPath("test-rsa2048-pub.pem"), pub4096 = keyPath("test-rsa4096-pub.pem");
    const auto replying = [&](const std::string& name, const Bytes& sig) { return replyingWith(r, name, sig); };
    const auto exampleSigner = [](const std::string& key) {
        return "python3 '" + testsupport::exampleSignerPath() + "' '" + key + "'";
    };
    // A real RSASSA-PSS signature of the requested digest under `key`, with a salt of `salt` bytes.
    const auto pssSigner = [](const std::string& key, int salt) {
        return "python3 '" + testsupport::scriptsDir() + "/pss_signer.py' '" + key + "' " + std::to_string(salt);
    };
    // An ML-DSA private key file whose secret half is all zeros, well-formed otherwise.
    const auto k = testsupport::makeMLDSAKey(2, Bytes(32, 0x33));
    const std::string zeroSecret = r.writeText(
        "mldsa-zero", testsupport::pem("PRIVATE KEY", testsupport::pkcs8Der(k.oid, Bytes(k.secretKey.size(), 0), k.publicKey)));
    // A sound ML-DSA key file, and the public key file of another key.
    const std::string mldsaKey = r.writeText("mldsa", testsupport::privateKeyPem(k));
    const std::string otherMldsaPub =
        r.writeText("mldsa-other-pub", testsupport::publicKeyPem(testsupport::makeMLDSAKey(2, Bytes(32, 0x34))));

    std::vector<std::string> fourRoots, fourChipsetRoots;
    for (int i = 0; i < 4; ++i) fourRoots = cat(fourRoots, {"--infile-pubkey-device-rootrsa-" + std::to_string(i), pub4096});
    for (int i = 0; i < 4; ++i) {
        fourChipsetRoots = cat(fourChipsetRoots, {"--infile-pubkey-chipset-rootrsa-" + std::to_string(i), pub4096});
    }

    const std::string out = r.file("out");
    const std::vector<std::string> bootBlobs = {"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", out};
    // The device set resumes from the chipset set's partial states.
    const std::vector<std::string> deviceFip = {"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", out,
                                                "--infile-signkey-bl40-chipset-lvl3", rsa2048};
    // A whole device level-1 run short of its signing command: the chipset level-1 key lets the
    // run reach the device level-1 signatures, and the certificate key is the one the signer holds.
    const std::vector<std::string> deviceLvl1 =
        cat(bootBlobs, {"--infile-signkey-chipset-lvl1", rsa2048b, "--infile-pubkey-device-lvl1cert", pub2048,
                        "--cmd-signpipe-device-lvl1"});
    // A template whose level certificates carry the 2048-bit key and whose root certificates the
    // 4096-bit one; a later run over it that gives those certificates no key (nor a root index)
    // keeps them, and their keys are what its signers must match.
    const std::string templ = r.file("template");
    std::vector<std::string> templateRun = cat(cat(bootBlobs, fourRoots), fourChipsetRoots);
    for (const char* cert : {"chipset-lvl1cert", "device-lvl1cert", "chipset-lvl2cert", "device-lvl2cert"}) {
        templateRun = cat(templateRun, {"--infile-pubkey-" + std::string(cert), pub2048});
    }
    r.expectSuccess(cat(templateRun, {"--chipset-rootrsa-index", "2", "--device-rootrsa-index", "1"}), "krv_family: belm\n");
    ASSERT_EQ(std::rename(out.c_str(), templ.c_str()), 0);
    const std::vector<std::string> overTemplate = cat(bootBlobs, {"--infile-template-bb1st", templ});
    const auto keptBy = [](const std::string& signer, const std::string& certificate) {
        return "ERROR: the signature made by " + signer + " does not verify against the " + certificate +
               " public key kept from --infile-template-bb1st\n";
    };
    // A template made under a device half with ML-DSA, whose device level-1 certificate carries the
    // 2048-bit key and the ML-DSA key P1; the run over it gives the ML-DSA signer P1 or P2.
    const auto p1 = testsupport::makeMLDSAKey(2, Bytes(32, 0x61)), p2 = testsupport::makeMLDSAKey(2, Bytes(32, 0x62));
    const std::string templPq = r.file("template-pq");
    r.expectSuccess(cat(bootBlobs, {"--device-authen-algorithm", "rsa,mldsa-draft1", "--infile-pubkey-device-lvl1cert", pub2048,
                                    "--infile-pubkey-device-lvl1cert-pqc", r.writeText("p1-pub", testsupport::publicKeyPem(p1))}),
                    "krv_family: belm\n");
    ASSERT_EQ(std::rename(out.c_str(), templPq.c_str()), 0);
    const std::vector<std::string> overPqTemplate = cat(bootBlobs, {"--device-authen-algorithm", "rsa,mldsa-draft1",
                                                                    "--infile-template-bb1st", templPq});
    // Each kept certificate's signer: the wrong key (a table row) and the right one (after the table),
    // over the template, or over the one given.
    struct KeptCase {
        const char* name;
        std::vector<std::string> wrong, right;
        std::string refusal;
        std::vector<std::string> over = {};
    };
    const std::vector<KeptCase> kept = {
        {"device level-1 key file", {"--infile-signkey-chipset-lvl1", rsa2048, "--infile-signkey-device-lvl1", rsa2048b},
         {"--infile-signkey-chipset-lvl1", rsa2048, "--infile-signkey-device-lvl1", rsa2048},
         keptBy("--infile-signkey-device-lvl1", "device level-1")},
        {"device level-1 signing command",
         {"--infile-signkey-chipset-lvl1", rsa2048, "--cmd-signpipe-device-lvl1", exampleSigner(rsa2048b)},
         {"--infile-signkey-chipset-lvl1", rsa2048, "--cmd-signpipe-device-lvl1", exampleSigner(rsa2048)},
         keptBy("--cmd-signpipe-device-lvl1", "device level-1")},
        {"chipset root without an index", {"--infile-pubkey-chipset-lvl1cert", pub2048, "--infile-signkey-chipset-root", rsa2048},
         {"--infile-pubkey-chipset-lvl1cert", pub2048, "--infile-signkey-chipset-root", keyPath("test-rsa4096.pem")},
         keptBy("--infile-signkey-chipset-root", "chipset root")},
        {"chipset level-1", {"--infile-signkey-chipset-lvl1", rsa2048b}, {"--infile-signkey-chipset-lvl1", rsa2048},
         keptBy("--infile-signkey-chipset-lvl1", "chipset level-1")},
        {"device root without an index", {"--infile-pubkey-device-lvl1cert", pub2048, "--infile-signkey-device-root", rsa2048},
         {"--infile-pubkey-device-lvl1cert", pub2048, "--infile-signkey-device-root", keyPath("test-rsa4096.pem")},
         keptBy("--infile-signkey-device-root", "device root")},
        {"chipset level-2", {"--infile-signkey-chipset-lvl2", rsa2048b}, {"--infile-signkey-chipset-lvl2", rsa2048},
         keptBy("--infile-signkey-chipset-lvl2", "chipset level-2")},
        {"device level-2", {"--infile-signkey-device-lvl2", rsa2048b}, {"--infile-signkey-device-lvl2", rsa2048},
         keptBy("--infile-signkey-device-lvl2", "device level-2")},
        {"device level-1 ML-DSA key file",
         {"--infile-signkey-chipset-lvl1", rsa2048, "--infile-signkey-device-lvl1", rsa2048, "--infile-signkey-device-lvl1-pqc",
          r.writeText("p2", testsupport::privateKeyPem(p2))},
         {"--infile-signkey-chipset-lvl1", rsa2048, "--infile-signkey-device-lvl1", rsa2048, "--infile-signkey-device-lvl1-pqc",
          r.writeText("p1", testsupport::privateKeyPem(p1))},
         keptBy("--infile-signkey-device-lvl1-pqc", "device level-1"), overPqTemplate},
    };
    const std::string lvl1 = "ERROR: the signature made by --cmd-signpipe-device-lvl1 does not verify against the public key in "
                             "--infile-pubkey-device-lvl1cert\n";
    const std::string bl40 = "ERROR: the signature made by --cmd-signpipe-bl40-device-lvl3 does not verify against the public "
                             "key in --infile-pubkey-bl40-device-lvl3cert\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        testsupport::Failure failure;
    };
    std::vector<Case> cases = {
        {"boot blobs: random bytes", cat(bootBlobs, {"--cmd-signpipe-device-lvl1", replying("r1", noise(256, 1)),
                                                     "--infile-pubkey-device-lvl1cert", pub2048}),
         {"krv_family: belm\n", lvl1}},
        {"boot blobs: another key", cat(bootBlobs, {"--cmd-signpipe-device-lvl1", exampleSigner(rsa2048b),
                                                    "--infile-pubkey-device-lvl1cert", pub2048}),
         {"krv_family: belm\n", lvl1}},
        {"boot blobs: the right key with a salt of 20 bytes", cat(deviceLvl1, {pssSigner(rsa2048, 20)}),
         {"krv_family: belm\n", lvl1}},
        {"boot blobs: 512 bytes in a 2048-bit chain", cat(bootBlobs, {"--cmd-signpipe-device-lvl1", replying("r2", noise(512, 2)),
                                                                      "--infile-pubkey-device-lvl1cert", pub2048}),
         {"krv_family: belm\n", lvl1}},
        {"boot blobs: root key of another pair", cat(cat(bootBlobs, {"--device-rootrsa-index", "0", "--infile-signkey-device-root",
                                                                     rsa2048, "--infile-pubkey-device-lvl1cert", pub2048}), fourRoots),
         {"krv_family: belm\n", "ERROR: the signature made by --infile-signkey-device-root does not verify against the public key "
                                "in --infile-pubkey-device-rootrsa-0\n"}},
        {"boot blobs: ML-DSA key file with a zero secret", cat(bootBlobs, {"--device-authen-algorithm", "rsa,mldsa-draft1",
                                                                           "--infile-signkey-device-lvl1-pqc", zeroSecret}),
         {"krv_family: belm\n", "ERROR: private key in file '" + zeroSecret + "' does not match its public key\n\n"}},
        {"device FIP: random bytes", cat(deviceFip, {"--cmd-signpipe-bl40-device-lvl3", replying("r3", noise(256, 3)),
                                                     "--infile-pubkey-bl40-device-lvl3cert", pub2048}),
         {"header_layout: mini\n", bl40}},
        {"device FIP: another key", cat(deviceFip, {"--cmd-signpipe-bl40-device-lvl3", exampleSigner(rsa2048b),
                                                    "--infile-pubkey-bl40-device-lvl3cert", pub2048}),
         {"header_layout: mini\n", bl40}},
        {"device FIP: 512 bytes in a 2048-bit chain",
         cat(deviceFip, {"--cmd-signpipe-bl40-device-lvl3", replying("r4", noise(512, 4)),
                         "--infile-pubkey-bl40-device-lvl3cert", pub2048}),
         {"header_layout: mini\n", bl40}},
        {"device FIP: ML-DSA key file of another key than the certificate's",
         cat(deviceFip, {"--device-authen-algorithm", "rsa,mldsa-draft1", "--infile-signkey-bl40-device-lvl3-pqc", mldsaKey,
                         "--infile-pubkey-bl40-device-lvl3cert-pqc", otherMldsaPub}),
         {"header_layout: mini\n", "ERROR: the signature made by --infile-signkey-bl40-device-lvl3-pqc does not verify against the "
                                  "public key in --infile-pubkey-bl40-device-lvl3cert-pqc\n"}},
        {"device FIP: ML-DSA key file with a zero secret", cat(deviceFip, {"--device-authen-algorithm", "rsa,mldsa-draft1",
                                                                           "--infile-signkey-device-lvl2-pqc", zeroSecret}),
         {"header_layout: mini\n", "ERROR: private key in file '" + zeroSecret + "' does not match its public key\n\n"}},
    };
    for (const KeptCase& c : kept) {
        cases.push_back({c.name, cat(c.over.empty() ? overTemplate : c.over, c.wrong), {"krv_family: belm\n", c.refusal}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto res = testsupport::runTool(c.args);
        EXPECT_EQ(res.status, 255);
        EXPECT_EQ(res.out, c.failure.out);
        EXPECT_EQ(res.err, c.failure.err);
        EXPECT_FALSE(testsupport::fileExists(out));
    }

    // The good twins: each kept certificate's signer holding the key the certificate keeps, and
    // the salt row's run with a 32-byte salt, from the example signer and from the same command.
    std::vector<std::pair<std::string, std::vector<std::string>>> good;
    for (const KeptCase& c : kept) {
        good.emplace_back(std::string(c.name) + ": the kept key", cat(c.over.empty() ? overTemplate : c.over, c.right));
    }
    for (const std::string& signer : {exampleSigner(rsa2048), pssSigner(rsa2048, 32)}) {
        good.emplace_back(signer, cat(deviceLvl1, {signer}));
    }
    for (const auto& [name, args] : good) {
        SCOPED_TRACE(name);
        r.expectSuccess(args, "krv_family: belm\n");
        EXPECT_TRUE(testsupport::fileExists(out));
        std::remove(out.c_str());
    }
}

// create-ddrfw-fip issues no certificate, so a key file is checked against its own public part and
// a signing command has nothing to be verified against: its answer gets only the length check.
TEST(SignatureCheck, DDRFirmwareSigningCommandGetsOnlyTheLengthCheck)
{
    testsupport::ToolRun r;
    const std::string out = r.file("fip");
    const auto args = [&](const std::string& name, const Bytes& answer) {
        return std::vector<std::string>{"create-ddrfw-fip", "--krv-family", "ardo", "--outfile-ddrfw-fip", out,
                                        "--cmd-signpipe-device-lvl1", replyingWith(r, name, answer)};
    };

    // 100 bytes are no signature of any key length.
    r.expectFailure(args("r100", noise(100, 5)),
                    {"krv_family: ardo\n", "ERROR: signing command returned a signature of 100 bytes (must be 256 or 512)\n"});
    EXPECT_FALSE(testsupport::fileExists(out));

    // 256 random bytes have a signature's length: accepted, and every slot's device set holds them
    // as answered.
    const Bytes answer = noise(256, 6);
    r.expectSuccess(args("r256", answer), "krv_family: ardo\n");
    const Bytes fip = r.read("fip");
    const size_t slot = 0xA000;
    const auto block = testsupport::blockOffsets(testsupport::BlockSpec::dual(data::KRVScheme{}, true, true), 0x9600);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const size_t at = i * slot + block.sets[1].rsa;
        EXPECT_EQ(testsupport::slice(fip, at, at + answer.size()), answer);
    }
}

}  // namespace
