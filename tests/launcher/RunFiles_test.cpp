// The files of a run, through the built binary: outputs that would replace an input or each other
// are refused before anything is read, a run that fails leaves every file as it was, and input files
// are refused without blocking or reading them whole when they cannot be what the option asks for.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "helper/Failure.h"
#include "launcher/RunFiles.h"
#include "support/Bytes.h"
#include "support/MLDSAKeyFiles.h"
#include "support/Run.h"

namespace {

using testsupport::Bytes;
using testsupport::cat;
using testsupport::keyPath;
using testsupport::pattern;
using testsupport::runTool;
using testsupport::TempDir;

// Every entry of a folder, with what a run must not change: the bytes (or the link target), the
// mode, the owner and the file itself.
struct Entry {
    Bytes bytes;
    std::string link;
    mode_t mode = 0;
    uid_t owner = 0;
    ino_t inode = 0;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

Entry entryOf(const std::string& path)
{
    Entry entry;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return entry;
    entry.mode = st.st_mode;
    entry.owner = st.st_uid;
    entry.inode = st.st_ino;
    if (S_ISLNK(st.st_mode)) {
        entry.link = std::filesystem::read_symlink(path).string();
    } else if (S_ISREG(st.st_mode)) {
        entry.bytes = testsupport::readBytes(path);
    }
    return entry;
}

Snapshot snapshot(const std::string& folder)
{
    Snapshot s;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st;
        if (lstat(e.path().c_str(), &st) != 0) continue;
        s[std::filesystem::relative(e.path(), folder).string()] = entryOf(e.path().string());
    }
    return s;
}

void put(const TempDir& dir, const std::string& name, const Bytes& b, mode_t mode = 0644)
{
    ASSERT_EQ(chmod(dir.write(name, b).c_str(), mode), 0);
}

// ---- clashes --------------------------------------------------------------------------------------

TEST(FileClashes, AnOutputOverAnInputOrAnotherOutputIsRefusedBeforeAnythingIsRead)
{
    TempDir dir;
    put(dir, "k.pem", testsupport::readBytes(keyPath("test-rsa2048.pem")), 0600);
    put(dir, "fw", pattern(0x9000, 3));
    put(dir, "root3", pattern(32, 5), 0600);
    put(dir, "bl33", pattern(0x100, 7));
    put(dir, "old", pattern(100, 9));
    ASSERT_EQ(symlink("k.pem", dir.file("link-to-key").c_str()), 0);
    ASSERT_EQ(symlink("fresh", dir.file("link-to-fresh").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"output = private key",
         {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", "k.pem", "--outfile-ddrfw-fip", "k.pem"},
         "ERROR: --outfile-ddrfw-fip and --infile-signkey-chipset-lvl1 name the same file 'k.pem'\n"},
        {"output = firmware payload, spelt ./",
         {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-ddrfw-ddr3-1d", "fw", "--outfile-ddrfw-fip", "./fw"},
         "ERROR: --outfile-ddrfw-fip and --infile-ddrfw-ddr3-1d name the same file './fw'\n"},
        {"output = root key",
         {"create-boot-blobs", "--krv-family", "belm", "--infile-aes256-chipset-rootkey-3", "root3", "--outfile-protkey-bl2",
          "sub/../root3"},
         "ERROR: --outfile-protkey-bl2 and --infile-aes256-chipset-rootkey-3 name the same file 'sub/../root3'\n"},
        {"output through a symlink to the key",
         {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-device-lvl1", "k.pem", "--outfile-ddrfw-fip",
          "link-to-key"},
         "ERROR: --outfile-ddrfw-fip and --infile-signkey-device-lvl1 name the same file 'link-to-key'\n"},
        {"output = a payload",
         {"create-device-fip", "--header-layout", "mini", "--infile-bl33-payload", "bl33", "--outfile-blob-bl40", "bl33"},
         "ERROR: --outfile-blob-bl40 and --infile-bl33-payload name the same file 'bl33'\n"},
        {"a template of another kind",
         {"create-device-fip", "--header-layout", "mini", "--infile-template-chipset-fip-header", "old",
          "--outfile-device-fip-header", "old"},
         "ERROR: --outfile-device-fip-header and --infile-template-chipset-fip-header name the same file 'old'\n"},
        {"two outputs on an existing file",
         {"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", "old", "--outfile-blob-bl2x", "old"},
         "ERROR: --outfile-bb1st and --outfile-blob-bl2x name the same file 'old'\n"},
        {"two outputs on a new file, spelt differently",
         {"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", "fresh", "--outfile-blob-bl2e", "sub/../fresh"},
         "ERROR: --outfile-bb1st and --outfile-blob-bl2e name the same file 'fresh'\n"},
        {"two outputs on a new file, one through a dangling link",
         {"create-boot-blobs", "--krv-family", "belm", "--outfile-blob-bl2x", "./fresh", "--outfile-hash-device-rootcert",
          "link-to-fresh"},
         "ERROR: --outfile-blob-bl2x and --outfile-hash-device-rootcert name the same file './fresh'\n"},
    };
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runTool(c.args, {}, dir.path());
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

TEST(FileClashes, ATemplateUpdatedInPlaceAndDevicesAreAccepted)
{
    TempDir dir;
    // Without signers, a run over a template only renews the checksums: its output depends on the
    // template alone, so the in-place run must give what a run to another file gives.
    ASSERT_EQ(runTool({"create-ddrfw-fip", "--krv-family", "ardo", "--outfile-ddrfw-fip", "fip"}, {}, dir.path()).status, 0);
    const auto copy = runTool({"create-ddrfw-fip", "--krv-family", "ardo", "--infile-template-ddrfw-fip", "fip",
                               "--outfile-ddrfw-fip", "copy"},
                              {}, dir.path());
    ASSERT_EQ(copy.status, 0) << copy.out << copy.err;
    const auto inPlace = runTool({"create-ddrfw-fip", "--krv-family", "ardo", "--infile-template-ddrfw-fip", "fip",
                                  "--outfile-ddrfw-fip", "fip"},
                                 {}, dir.path());
    EXPECT_EQ(inPlace.status, 0) << inPlace.out << inPlace.err;
    EXPECT_EQ(testsupport::readBytes(dir.file("fip")), testsupport::readBytes(dir.file("copy")));

    // Character devices never clash, with each other or with anything else.
    const auto devices = runTool({"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", "/dev/null",
                                  "--outfile-blob-bl2e", "/dev/null", "--outfile-blob-bl2x", "/dev/null"});
    EXPECT_EQ(devices.status, 0) << devices.out << devices.err;
}

TEST(FileClashes, EveryInputOfTheOutputsKindMayBeUpdatedInPlace)
{
    TempDir dir;
    put(dir, "f", pattern(10, 1));
    const Snapshot before = snapshot(dir.path());
    struct Case {
        const char* command;
        const char* first;  // the option that must be given for the command to start
        const char* firstValue;
        const char* input;
        const char* output;
        const char* sizeRefusal;
    };
    const std::vector<Case> cases = {
        {"create-boot-blobs", "--krv-family", "belm", "--infile-template-bb1st", "--outfile-bb1st",
         "ERROR: size of TEMPLATE: 1ST BOOT BLOB file must be 169984\n"},
        {"create-boot-blobs", "--krv-family", "belm", "--infile-blob-bb1st-ref", "--outfile-bb1st",
         "ERROR: size of REFERENCE: 1ST BOOT BLOB file must be 169984\n"},
        {"create-boot-blobs", "--krv-family", "belm", "--infile-blob-bl2e", "--outfile-blob-bl2e",
         "ERROR: size of Blob BL2E file must be 74864/140400/271472/1057904\n"},
        {"create-boot-blobs", "--krv-family", "belm", "--infile-blob-bl2x", "--outfile-blob-bl2x",
         "ERROR: size of Blob BL2X file must be 66672\n"},
        {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-template-ddrfw-fip", "--outfile-ddrfw-fip",
         "ERROR: size of TEMPLATE: DDR Firmware FIP file must be 262144\n"},
        {"create-device-fip", "--header-layout", "mini", "--infile-template-device-fip-header", "--outfile-device-fip-header",
         "ERROR: size of Template: Device FIP Header file must be 8192\n"},
        {"create-device-fip", "--header-layout", "mini", "--infile-blob-bl40", "--outfile-blob-bl40",
         "ERROR: size of Blob BL40 file must be 102400\n"},
        {"create-device-fip", "--header-layout", "mini", "--infile-blob-bl31", "--outfile-blob-bl31",
         "ERROR: size of Blob BL31 file must be 266240\n"},
        {"create-device-fip", "--header-layout", "mini", "--infile-blob-bl32", "--outfile-blob-bl32",
         "ERROR: size of Blob BL32 file must be 528384\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        // The 10-byte file is refused by its size, after the clash check let it through; the run
        // echoes its first option ("--krv-family belm" as "krv_family: belm") before that line.
        std::string echoed = c.first + 2;
        std::replace(echoed.begin(), echoed.end(), '-', '_');
        const std::string echo = echoed + ": " + c.firstValue + "\n";
        const auto r = runTool({c.command, c.first, c.firstValue, c.input, "f", c.output, "f"}, {}, dir.path());
        EXPECT_EQ(r.out, echo + c.sizeRefusal);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

// ---- all or nothing -------------------------------------------------------------------------------

TEST(CommittedOutputs, ARefusedRunLeavesEveryFileAsItWas)
{
    TempDir dir;
    put(dir, "bb", pattern(1000, 1), 0640);
    put(dir, "e", pattern(2000, 2), 0604);
    put(dir, "x", pattern(3000, 3), 0600);
    put(dir, "pk", pattern(32, 4), 0644);
    put(dir, "key32", pattern(32, 5), 0600);
    put(dir, "k.pem", testsupport::readBytes(keyPath("test-rsa2048.pem")), 0600);
    const std::vector<std::string> blobs = {"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", "bb",
                                            "--outfile-blob-bl2e", "e", "--outfile-blob-bl2x", "x"};
    const std::string belm = "krv_family: belm\n";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    };
    const std::vector<Case> cases = {
        {"chipset root hash without an index", {"--outfile-hash-chipset-rootcert", "h"}, belm,
         "ERROR: invalid buffer pointer of HASH of Chipset RootCert\n\n"},
        {"device root hash without an index", {"--outfile-hash-device-rootcert", "h"}, belm,
         "ERROR: invalid buffer pointer of HASH of Device RootCert\n\n"},
        {"BL2E partial record in sign-prot mode",
         {"--infile-signkey-chipset-lvl1", "k.pem", "--feature-bl2e-sigprot-mode", "--outfile-sha256partial-bl2e", "h"}, belm,
         "ERROR: invalid buffer pointer of BL2E SHA256 Partial\n\n"},
        {"a ProtKey that is never derived", {"--infile-aes256-bl2-payload", "key32", "--outfile-protkey-bl2", "pk"}, belm,
         "ERROR: protkey does not exist (for storing to pk)\n"},
        {"the last output cannot be written", {"--outfile-blob-bl2x", "no/such/folder/x"},
         belm + "ERROR: cannot open BL2X Blob file 'no/such/folder/x' for writing\n", ""},
    };
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runTool(cat(blobs, c.args), {}, dir.path());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

// A regular file on the tmpfs under /dev/shm, with a name of its own; removed when it goes, with any
// hidden file a run left beside it.
class ShmFile {
public:
    ShmFile() : name_("vorn-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++)) {}
    ~ShmFile()
    {
        std::error_code ec;
        std::filesystem::remove(path(), ec);
        for (const std::string& h : hidden()) std::filesystem::remove(h, ec);
    }
    ShmFile(const ShmFile&) = delete;
    ShmFile& operator=(const ShmFile&) = delete;

    static bool available() { return std::filesystem::is_directory("/dev/shm"); }
    std::string path() const { return "/dev/shm/" + name_; }
    // The temporaries and backups a commit makes beside it.
    std::vector<std::string> hidden() const
    {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator("/dev/shm")) {
            if (e.path().filename().string().starts_with("." + name_ + ".")) found.push_back(e.path().string());
        }
        return found;
    }

private:
    static inline int counter_ = 0;
    std::string name_;
};

TEST(CommittedOutputs, AWriteFailureAmongTheOutputsLeavesEveryFileAsItWas)
{
    const ShmFile shm;
    struct Case {
        const char* name;
        std::string script;                 // the shell's line that starts the failing run
        std::vector<std::string> args;      // the run that writes every output
        std::vector<std::string> failing;   // an output added that fails, where no limit does
        std::string out;
        std::map<std::string, size_t> written;  // sizes of the files the run without a failure writes
        std::function<void(const TempDir&)> setUp = nullptr;  // more of the folder, before both runs
        std::string err = "";
        int status = 255;
        std::vector<std::string> twins = {};  // shell lines that start the same run and succeed
    };
    // Progress lines that cannot reach standard output end the run before its commit: by the
    // signal's own action, or where it is ignored, by a line on standard error.
    const std::vector<std::string> ddrFip = {"create-ddrfw-fip", "--krv-family", "ardo", "--outfile-ddrfw-fip", "ddr.fip"};
    const std::map<std::string, size_t> ddrFipWritten = {{"ddr.fip", 0x40000}};
    const auto notPrinted = [](const std::string& reason) {
        return "ERROR: the progress lines could not be written to the standard output: " + reason + "; no output was written\n";
    };
    // A pipe whose reader has closed it before the run prints: the FIFO is opened for reading and
    // writing, then for writing, then its reading end is closed.
    const std::string readerGone = "mkfifo gone && exec 3<>gone 4>gone 3<&- && rm gone && ";
    // A log that has already passed the file-size limit (512000 or 1024000 bytes as the shell counts
    // blocks) under which the FIP (262144 bytes) fits.
    const auto longLog = [](const TempDir& dir) { put(dir, "log", pattern(1100000, 10)); };
    std::vector<Case> cases = {
        // The first boot blob (169984 bytes) fits under the file-size limit (512000 or 1024000 bytes as
        // the shell counts blocks), the BL2E blob of a 1 MiB payload (1057904 bytes) does not; the
        // signal is ignored so that the write fails instead.
        {"the shell ignores SIGXFSZ", "ulimit -f 1000 && trap '' XFSZ && exec \"$@\"",
         {"create-boot-blobs", "--krv-family", "belm", "--infile-bl2e-payload", "bl2e-p", "--outfile-bb1st", "bb",
          "--outfile-blob-bl2e", "e", "--outfile-blob-bl2x", "x"},
         {}, "krv_family: belm\nERROR: fail when writing BL2E Blob file 'e'\n", {{"e", 1057904}}},
        // The signal at its default action: the ProtKey (32 bytes) is ready when the device FIP (2551808
        // bytes) passes the limit (307200 or 614400 bytes); that write fails like any other instead of
        // ending the process beside both temporaries.
        {"SIGXFSZ at its default action", "ulimit -f 600 && exec \"$@\"",
         {"create-device-fip", "--header-layout", "mini", "--infile-aes256-device-rootkey-1", "k.bin",
          "--outfile-protkey-bl33", "pk33.bin", "--outfile-device-fip", "dev.fip"},
         {}, "header_layout: mini\nERROR: fail when writing Device FIP file 'dev.fip'\n",
         {{"pk33.bin", 32}, {"dev.fip", 2551808}}},
    };
    cases.push_back({"the reader of standard output went away", readerGone + "exec \"$@\" >&4 4>&-", ddrFip, {}, "",
                     ddrFipWritten, nullptr, "", 128 + SIGPIPE});
    cases.push_back({"the reader went away and SIGPIPE is ignored",
                     readerGone + "trap '' PIPE && exec \"$@\" >&4 4>&-", ddrFip, {}, "", ddrFipWritten, nullptr,
                     notPrinted("Broken pipe"), 255});
    // A signing command runs with SIGPIPE ignored; the lines printed before it go out first.
    const std::vector<std::string> ddrFipSigned =
        cat(ddrFip, {"--cmd-signpipe-device-lvl1",
                     "python3 '" + testsupport::exampleSignerPath() + "' '" + keyPath("test-rsa2048.pem") + "'"});
    cases.push_back({"the reader went away, with a signing command", readerGone + "exec \"$@\" >&4 4>&-", ddrFipSigned, {}, "",
                     ddrFipWritten, nullptr, "", 128 + SIGPIPE});
    cases.push_back({"the reader went away and SIGPIPE is ignored, with a signing command",
                     readerGone + "trap '' PIPE && exec \"$@\" >&4 4>&-", ddrFipSigned, {}, "", ddrFipWritten, nullptr,
                     notPrinted("Broken pipe"), 255});
    // Standard descriptors the caller closed stay closed to the run: its signing command's pipes do not
    // take their numbers, so the progress lines fail as on a closed standard output instead of going
    // into the request of a command that reads its input to the end and signs its last bytes.
    const std::vector<std::string> ddrFipLenientSigner =
        cat(ddrFip, {"--cmd-signpipe-device-lvl1", "python3 '" + testsupport::scriptsDir() + "/pss_signer.py' '" +
                                                       keyPath("test-rsa2048.pem") + "' 32 whole-input"});
    cases.push_back({"standard input and output closed, with a signing command", "exec \"$@\" <&- >&-",
                     ddrFipLenientSigner, {}, "", ddrFipWritten, nullptr, notPrinted("Bad file descriptor"), 255,
                     {"exec \"$@\" <&-"}});
    cases.push_back({"all three standard descriptors closed, with a signing command", "exec \"$@\" <&- >&- 2>&-",
                     ddrFipLenientSigner, {}, "", ddrFipWritten, nullptr, "", 255,
                     {"exec \"$@\" 2>&-", "exec \"$@\" <&- 2>&-"}});
    cases.push_back({"standard output appended to a log past the file-size limit",
                     "ulimit -c 0 && ulimit -f 1000 && exec \"$@\" >> log", ddrFip, {}, "", ddrFipWritten, longLog, "",
                     128 + SIGXFSZ});
    cases.push_back({"a log past the limit, SIGXFSZ ignored", "ulimit -f 1000 && trap '' XFSZ && exec \"$@\" >> log", ddrFip,
                     {}, "", ddrFipWritten, longLog, notPrinted("File too large"), 255});
    cases.push_back({"standard output on a full device", "exec \"$@\" > /dev/full", ddrFip, {}, "", ddrFipWritten, nullptr,
                     notPrinted("No space left on device"), 255});
    if (geteuid() == 0) {
        // Another's file in a sticky folder is kept by a copy, not a link: the copy (6 MB) passes the
        // limit (2560000 or 5120000 bytes) that the new device FIP (2551808 bytes) fits under, and
        // fails as a write too.
        cases.push_back({"the backup copy of another's file passes the limit", "ulimit -f 5000 && exec \"$@\"",
                         {"create-device-fip", "--header-layout", "mini", "--outfile-device-fip", "big.fip"},
                         {}, "header_layout: mini\nERROR: fail when writing Device FIP file 'big.fip'\n",
                         {{"big.fip", 2551808}},
                         [](const TempDir& dir) {
                             put(dir, "big.fip", pattern(6 << 20, 9));
                             ASSERT_EQ(chown(dir.file("big.fip").c_str(), 65534, 65534), 0);
                             ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0);
                         }});
    }
    if (ShmFile::available()) {
        // A regular file under /dev is staged like any other: the device that refuses the BL2X blob,
        // committed after it, puts it back.
        cases.push_back({"a regular file under /dev/shm, then a device that refuses its bytes", "exec \"$@\"",
                         {"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", shm.path()},
                         {"--outfile-blob-bl2x", "/dev/full"},
                         "krv_family: belm\nERROR: fail when writing BL2X Blob file '/dev/full'\n",
                         {{shm.path(), 169984}}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        put(dir, "bl2e-p", pattern(1 << 20, 6));
        put(dir, "bb", pattern(1000, 1), 0640);
        put(dir, "e", pattern(2000, 2), 0604);
        put(dir, "x", pattern(3000, 3), 0600);
        put(dir, "k.bin", pattern(32, 4), 0600);
        put(dir, "pk33.bin", pattern(32, 5), 0600);
        put(dir, "dev.fip", pattern(100, 7));
        put(dir, "ddr.fip", pattern(100, 11));
        if (ShmFile::available()) testsupport::writeBytes(shm.path(), pattern(100, 8));
        if (c.setUp) c.setUp(dir);
        const Snapshot before = snapshot(dir.path());
        const Entry shmBefore = entryOf(shm.path());

        const auto r = testsupport::run("/bin/sh", cat(cat({"-c", c.script, "sh", testsupport::toolPath()}, c.args), c.failing),
                                        {}, {}, dir.path());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(snapshot(dir.path()) == before);  // no temporary file left either
        EXPECT_TRUE(entryOf(shm.path()) == shmBefore);
        EXPECT_EQ(shm.hidden().size(), 0u);

        // Without the limit, or the failing output, the same run replaces them.
        const auto ok = runTool(c.args, {}, dir.path());
        ASSERT_EQ(ok.status, 0) << ok.out;
        for (const auto& [file, size] : c.written) {
            EXPECT_EQ(testsupport::readBytes(file.starts_with("/") ? file : dir.file(file)).size(), size) << file;
        }
        EXPECT_EQ(snapshot(dir.path()).size(), before.size());
        EXPECT_EQ(shm.hidden().size(), 0u);
        for (const std::string& twin : c.twins) {
            SCOPED_TRACE(twin);
            for (const auto& [file, size] : c.written) testsupport::writeBytes(dir.file(file), pattern(100, 12));
            const auto r2 = testsupport::run("/bin/sh", cat({"-c", twin, "sh", testsupport::toolPath()}, c.args), {}, {},
                                             dir.path());
            EXPECT_EQ(r2.status, 0) << r2.err;
            EXPECT_EQ(r2.out, ok.out);
            for (const auto& [file, size] : c.written) {
                EXPECT_EQ(testsupport::readBytes(dir.file(file)).size(), size) << file;
            }
        }
    }
    if (!ShmFile::available()) GTEST_SKIP() << "no /dev/shm: the row of a regular file under it did not run";
}

TEST(CommittedOutputs, ModesOfReplacedAndNewFiles)
{
    TempDir dir;
    put(dir, "x", pattern(10, 1), 0640);
    put(dir, "k3", pattern(32, 2), 0600);
    put(dir, "pk", pattern(32, 3), 0644);
    ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
    ASSERT_EQ(symlink("real/bb", dir.file("bb").c_str()), 0);
    put(dir, "real/bb", pattern(10, 4), 0644);
    const auto r = runTool({"create-boot-blobs", "--krv-family", "belm", "--infile-aes256-chipset-rootkey-3", "k3",
                            "--outfile-protkey-bl2", "pk", "--outfile-blob-bl2x", "x",
                            "--outfile-blob-bl2e", "e-new", "--outfile-bb1st", "bb"},
                           {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto mode = [&](const std::string& name) {
        struct stat st;
        EXPECT_EQ(lstat(dir.file(name).c_str(), &st), 0) << name;
        return st.st_mode;
    };
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mode("pk") & 07777, 0600u);  // a ProtKey over a wider file
    EXPECT_EQ(mode("x") & 07777, 0640u);   // a replaced file keeps its mode
    EXPECT_EQ(mode("e-new") & 07777, 0666u & ~mask);
    // A link is followed: the file it names is replaced, the link stays.
    EXPECT_TRUE(S_ISLNK(mode("bb")));
    EXPECT_EQ(testsupport::readBytes(dir.file("real/bb")).size(), 169984u);
    EXPECT_EQ(testsupport::readBytes(dir.file("pk")).size(), 32u);
}

// Runs the tool as the unprivileged user `nobody` (only root can switch to it).
testsupport::RunResult runAsNobody(const std::vector<std::string>& args, const std::string& cwd)
{
    return testsupport::run("/usr/bin/setpriv",
                            cat({"--reuid=nobody", "--regid=nogroup", "--clear-groups", testsupport::toolPath()}, args), {}, {},
                            cwd);
}

TEST(CommittedOutputs, ATargetThatCannotBeReplacedPutsBackEveryOutputBeforeIt)
{
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0) {
        GTEST_SKIP() << "needs root and setpriv to run the tool as another user";
    }
    const uid_t nobody = 65534;
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    // A sticky folder like /tmp: the caller may not rename over root's file, though it may write it.
    ASSERT_EQ(mkdir(dir.file("sticky").c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.file("sticky").c_str(), 01777), 0);
    put(dir, "sticky/bb", pattern(1000, 1), 0640);
    put(dir, "sticky/x", pattern(3000, 3), 0666);
    ASSERT_EQ(chown(dir.file("sticky/bb").c_str(), nobody, nobody), 0);
    // The caller's own folder, with its own read-only file.
    ASSERT_EQ(mkdir(dir.file("own").c_str(), 0755), 0);
    put(dir, "own/bb", pattern(1000, 4), 0644);
    put(dir, "own/x", pattern(3000, 5), 0444);
    for (const char* f : {"own", "own/bb", "own/x"}) {
        ASSERT_EQ(chown(dir.file(f).c_str(), nobody, nobody), 0);
    }
    struct Case {
        const char* name;
        const char* folder;
        std::string out;
    };
    // The first boot blob replaces a file, BL2E makes a new one; BL2X, committed last, fails.
    const std::vector<Case> cases = {
        {"another's file in a sticky folder", "sticky", "krv_family: belm\nERROR: fail when writing BL2X Blob file 'x'\n"},
        {"a file the caller may not write", "own", "krv_family: belm\nERROR: cannot open BL2X Blob file 'x' for writing\n"},
    };
    const std::vector<std::string> args = {"create-boot-blobs", "--krv-family", "belm", "--outfile-bb1st", "bb",
                                           "--outfile-blob-bl2e", "e", "--outfile-blob-bl2x", "x"};
    const Snapshot before = snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = runAsNobody(args, dir.file(c.folder));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 255);
        EXPECT_TRUE(snapshot(dir.path()) == before);  // the same files, no temporary or backup left
    }
    // Root may write any file, as before; the replaced file keeps its mode.
    const auto root = runTool(args, {}, dir.file("own"));
    ASSERT_EQ(root.status, 0) << root.out;
    struct stat st;
    ASSERT_EQ(stat(dir.file("own/x").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(st.st_size, 66672);
}

// Starts the tool in `cwd` with its output thrown away, every signal at its default action but the
// one the caller ignores (0: none), and no core file.
pid_t startTool(const std::vector<std::string>& args, const std::string& cwd, int ignored = 0)
{
    std::vector<char*> argv;
    const std::string tool = testsupport::toolPath();
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);  // (SIGKILL, SIGSTOP and libc's own refuse)
        if (ignored != 0) signal(ignored, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const struct rlimit noCore {0, 0};
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, 1) < 0 || chdir(cwd.c_str()) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

size_t hiddenEntries(const std::string& folder)
{
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        n += e.path().filename().string().starts_with(".");
    }
    return n;
}

TEST(CommittedOutputs, AnEndingSignalDuringTheCommitRemovesTheTemporaryFiles)
{
    struct Case {
        int sig;
        bool ignoredByCaller;  // the run goes on and commits once the FIFO is read
    };
    std::vector<Case> cases;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                          SIGSTKFLT, SIGIO, SIGPWR, SIGRTMIN, SIGRTMIN + 1, SIGRTMAX}) {
        cases.push_back({sig, false});
    }
    for (const int sig : {SIGTERM, SIGQUIT, SIGUSR1, SIGRTMIN}) {
        cases.push_back({sig, true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.sig)) + " (" + std::to_string(c.sig) + ")" + (c.ignoredByCaller ? ", ignored" : ""));
        TempDir dir;
        put(dir, "k3", pattern(32, 2), 0600);
        put(dir, "pk", pattern(32, 3), 0644);
        put(dir, "bb", pattern(1000, 1), 0640);
        ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
        const Snapshot before = snapshot(dir.path());
        // The FIFO is opened after the other outputs are ready and blocks: nobody reads it.
        const pid_t pid = startTool({"create-boot-blobs", "--krv-family", "belm", "--infile-aes256-chipset-rootkey-3", "k3",
                                     "--outfile-protkey-bl2", "pk", "--outfile-bb1st", "bb", "--outfile-blob-bl2e", "e-new",
                                     "--outfile-blob-bl2x", "fifo"},
                                    dir.path(), c.ignoredByCaller ? c.sig : 0);
        ASSERT_GT(pid, 0);
        // Three temporaries and two backups.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (hiddenEntries(dir.path()) < 5 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(hiddenEntries(dir.path()), 5u);
        ASSERT_EQ(kill(pid, c.sig), 0);
        int status = 0;
        if (c.ignoredByCaller) {
            // Give the signal time to arrive, then read the FIFO: the run commits every output.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const int reader = open(dir.file("fifo").c_str(), O_RDONLY);
            ASSERT_GE(reader, 0);
            size_t got = 0;
            char buf[65536];
            for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got += static_cast<size_t>(n);
            close(reader);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_EQ(got, 66672u);
            EXPECT_EQ(testsupport::readBytes(dir.file("bb")).size(), 169984u);
            EXPECT_EQ(hiddenEntries(dir.path()), 0u);
            continue;
        }
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << status;
        EXPECT_TRUE(snapshot(dir.path()) == before);
    }
}

TEST(CommittedOutputs, AnOutputOnTheStandardOutputIsRefusedAndAnotherDescriptorIsWrittenAsItIs)
{
    TempDir dir;
    ASSERT_EQ(runTool({"create-boot-blobs", "--krv-family", "belm", "--outfile-blob-bl2x", "x"}, {}, dir.path()).status, 0);
    const size_t blobSize = testsupport::readBytes(dir.file("x")).size();
    const auto refusal = [](const std::string& target) {
        return "ERROR: --outfile-blob-bl2x '" + target + "' is the standard output, where the run prints its progress lines\n";
    };
    struct Case {
        std::string target;
        std::string script;  // runs the tool ("$@" + the target) with its descriptors set
        std::string out, err;
        int status;
        size_t written;  // the size of "out" afterwards; 0 where it must stay as it was
    };
    // (The run's status through a pipe is kept aside: the pipeline's own is cat's.)
    const std::string piped = "{ \"$@\"; echo $? > status; } | cat >> out; exit \"$(cat status)\"";
    std::vector<Case> cases;
    for (const std::string name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        cases.push_back({name, "exec \"$@\" >> out", "", refusal(name), 255, 0});
        cases.push_back({name, piped, "", refusal(name), 255, 0});
        // Both sent to the null device, a common way to discard them: nothing is mixed.
        cases.push_back({name, "exec \"$@\" > /dev/null", "", "", 0, 0});
    }
    // The file standard output is appended to, by its own name.
    cases.push_back({"out", "exec \"$@\" >> out", "", refusal("out"), 255, 0});
    // Another descriptor's link: the blob goes into its open file, the progress line to stdout.
    cases.push_back({"/dev/fd/3", "exec \"$@\" 3>> out", "krv_family: belm\n", "", 0, blobSize});
    cases.push_back({"/dev/null", "exec \"$@\" > /dev/null", "", "", 0, 0});
    // A name of a standard descriptor that the caller closed opens nothing, as the descriptor itself:
    // neither the pipe the run holds in its place nor a file under its name as a folder.
    const auto cannotOpen = [](const std::string& target) {
        return "krv_family: belm\nERROR: cannot open BL2X Blob file '" + target + "' for writing\n";
    };
    const std::vector<std::string> namesOfStderr = {"/dev/stderr", "/dev/fd/2", "/proc/self/fd/2", "/dev/fd/2" + dir.file("out")};
    for (const std::string& name : namesOfStderr) {
        cases.push_back({name, "exec \"$@\" 2>&-", cannotOpen(name), "", 255, 0});
    }
    cases.push_back({"/dev/stdin", "exec \"$@\" <&-", cannotOpen("/dev/stdin"), "", 255, 0});
    // Two names of one closed descriptor are one file, as two names of any other.
    cases.push_back({"/dev/fd/2", "exec \"$@\" --outfile-bb1st /dev/stderr 2>&-",
                     "ERROR: --outfile-bb1st and --outfile-blob-bl2x name the same file '/dev/stderr'\n", "", 255, 0});
    // Their twins with the descriptor open on the file: the blob goes into it.
    cases.push_back({"/dev/stderr", "exec \"$@\" 2>> out", "krv_family: belm\n", "", 0, blobSize});
    cases.push_back({"/dev/stdin", "exec \"$@\" <> out", "krv_family: belm\n", "", 0, blobSize});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + " from: " + c.script);
        put(dir, "out", pattern(100, 1));
        const Entry before = entryOf(dir.file("out"));
        const auto r = testsupport::run("/bin/sh",
                                        {"-c", c.script, "sh", testsupport::toolPath(), "create-boot-blobs", "--krv-family",
                                         "belm", "--outfile-blob-bl2x", c.target},
                                        {}, {}, dir.path());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, c.status);
        const Entry after = entryOf(dir.file("out"));
        if (c.written == 0) {
            EXPECT_TRUE(after == before);
        } else {
            // (Each blob has its own random bytes: the size and the file itself tell it.)
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_EQ(after.bytes.size(), c.written);
        }
        EXPECT_EQ(hiddenEntries(dir.path()), 0u);
    }

    // A FIFO is written as it is: its reader gets the blob. The pipe holds it whole, so the run never
    // waits for the reader.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 1 << 17), static_cast<int>(blobSize));
    const auto r = testsupport::run("/usr/bin/timeout", {"20", testsupport::toolPath(), "create-boot-blobs", "--krv-family",
                                                         "belm", "--outfile-blob-bl2x", "fifo"},
                                    {}, {}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    Bytes got(1 << 17);
    const ssize_t n = read(reader, got.data(), got.size());
    close(reader);
    EXPECT_EQ(n, static_cast<ssize_t>(blobSize));
    struct stat st;
    ASSERT_EQ(lstat(dir.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// In process, as a harness runs it: the commit gives SIGXFSZ back as it found it, also when it fails,
// so that nothing started later inherits it ignored.
void fileSizeHandler(int) {}

sighandler_t fileSizeDisposition()
{
    struct sigaction now {};
    sigaction(SIGXFSZ, nullptr, &now);
    return now.sa_handler;
}

TEST(CommittedOutputsDeathTest, TheFileSizeSignalIsGivenBackAfterTheCommit)
{
    TempDir dir;
    struct sigaction mine {}, old {};
    mine.sa_handler = fileSizeHandler;
    ASSERT_EQ(sigaction(SIGXFSZ, &mine, &old), 0);
    const Bytes b = pattern(16, 1);
    launcher::stageOutput(b.data(), dir.file("o").c_str(), "L", b.size(), false);
    launcher::commitOutputs();
    EXPECT_EQ(testsupport::readBytes(dir.file("o")), b);
    EXPECT_EQ(fileSizeDisposition(), &fileSizeHandler);
    // A failed commit ends the run: the exit hook tells what it left.
    EXPECT_EXIT(
        {
            std::freopen("/dev/null", "w", stdout);
            helper::Failure::setExitHook([] { _exit(fileSizeDisposition() == &fileSizeHandler ? 7 : 8); });
            launcher::stageOutput(b.data(), dir.file("no/such/folder/o").c_str(), "L", b.size(), false);
            launcher::commitOutputs();
        },
        testing::ExitedWithCode(7), "");
    sigaction(SIGXFSZ, &old, nullptr);
}

// ---- inputs -------------------------------------------------------------------------------------------

TEST(InputFiles, ADirectoryOrAFIFOIsRefusedAtOnce)
{
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("d").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string out, err;
    };
    const std::string ardo = "krv_family: ardo\n";
    const std::string belm = "krv_family: belm\n";
    std::vector<Case> cases;
    for (const char* in : {"d", "fifo"}) {
        const std::string path = dir.file(in);
        cases.push_back({"RSA key", {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", path}, ardo,
                         "ERROR: failed when loading '" + path + "'\n"});
        cases.push_back({"RSA public key",
                         {"create-boot-blobs", "--krv-family", "belm", "--infile-pubkey-chipset-lvl1cert", path}, belm,
                         "ERROR: failed when loading '" + path + "'\n"});
        cases.push_back({"ML-DSA key",
                         {"create-boot-blobs", "--krv-family", "belm", "--chipset-authen-algorithm", "rsa,mldsa-draft1",
                          "--infile-signkey-chipset-lvl1-pqc", path},
                         belm, "ERROR: cannot load file '" + path + "'\n\n"});
        cases.push_back({"firmware", {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-ddrfw-ddr3-1d", path},
                         ardo + "ERROR: fail when reading DDR Firmware file '" + path + "'\n", ""});
        cases.push_back({"ProtKey", {"create-ddrfw-fip", "--krv-family", "ardo", "--infile-aes256-ddrfw-ddr3-1d", path},
                         ardo + "ERROR: fail when reading ProtKey file '" + path + "'\n", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args.back());
        // A run that blocked would be stopped by the timeout (status 124).
        const auto r = testsupport::run("/usr/bin/timeout", cat({"20", testsupport::toolPath()}, c.args));
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 255);
    }
}

TEST(InputFiles, ANameOfAClosedStandardInputCannotBeOpened)
{
    TempDir dir;
    put(dir, "fw", pattern(0x9000, 3));
    struct Case {
        std::string script;
        std::string in;
        std::string out;
        int status;
    };
    const std::string ardo = "krv_family: ardo\n";
    const std::vector<Case> cases = {
        {"exec \"$@\" <&-", "/dev/stdin", ardo + "ERROR: cannot open DDR Firmware file '/dev/stdin' for reading\n", 255},
        {"exec \"$@\" <&-", "/dev/fd/0", ardo + "ERROR: cannot open DDR Firmware file '/dev/fd/0' for reading\n", 255},
        {"exec \"$@\" < fw", "/dev/stdin", ardo, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in + " from: " + c.script);
        const auto r = testsupport::run("/bin/sh",
                                        {"-c", c.script, "sh", testsupport::toolPath(), "create-ddrfw-fip", "--krv-family",
                                         "ardo", "--infile-ddrfw-ddr3-1d", c.in},
                                        {}, {}, dir.path());
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(InputFiles, AHugeKeyFileIsRefusedBeforeItIsRead)
{
    TempDir dir;
    // 5 GB of holes with a PEM header at the start: nothing to read from disk, much to allocate.
    const std::string big = dir.write("big.pem", Bytes{'-', '-', '-', '-', '-', 'B', 'E', 'G', 'I', 'N', ' '});
    ASSERT_EQ(truncate(big.c_str(), 5'000'000'000L), 0);
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"create-ddrfw-fip", "--krv-family", "ardo", "--infile-signkey-chipset-lvl1", big},
         "ERROR: failed when loading '" + big + "'\n"},
        {{"create-boot-blobs", "--krv-family", "belm", "--chipset-authen-algorithm", "rsa,mldsa-draft1",
          "--infile-signkey-chipset-lvl1-pqc", big},
         "ERROR: cannot load file '" + big + "'\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const auto start = std::chrono::steady_clock::now();
        const auto r = runTool(c.args);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 255);
        EXPECT_LT(seconds, 5.0);
        EXPECT_LT(r.maxResidentKiB, 256 * 1024);  // a whole read would hold 5 GB
    }
}

// ---- signing command -------------------------------------------------------------------------------

TEST(SigningCommand, SignsWhenTheToolStartsWithSIGCHLDIgnored)
{
    TempDir dir;
    const std::string signer = "python3 '" + testsupport::exampleSignerPath() + "' '" + keyPath("test-rsa2048.pem") + "'";
    // (The shell's trap cannot ignore SIGCHLD; Python can.)
    const auto r = testsupport::run(
        "/usr/bin/python3",
        {"-c", "import os, signal, sys; signal.signal(signal.SIGCHLD, signal.SIG_IGN); os.execv(sys.argv[1], sys.argv[1:])",
         testsupport::toolPath(), "create-ddrfw-fip", "--krv-family", "ardo", "--cmd-signpipe-device-lvl1", signer,
         "--outfile-ddrfw-fip", dir.file("fip")});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(testsupport::readBytes(dir.file("fip")).size(), 0x40000u);
}

}  // namespace
