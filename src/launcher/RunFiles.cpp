#include "launcher/RunFiles.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/Buffer.h"
#include "helper/Failure.h"
#include "launcher/Base.h"

namespace launcher {

namespace {

// ---- paths ------------------------------------------------------------------------------------------

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link of its last component followed by their text, also a link whose
// target does not exist yet (writing through it creates the target, as writing in place always
// did). Empty for a loop of links. Paths that exist are resolved by the system instead.
std::string followLinks(const std::string& path)
{
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return p;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return p;
        }
        const std::string link(target, static_cast<size_t>(n));
        p = link[0] == '/' ? link : folderOf(p) + "/" + link;
    }
    return {};
}

// What a path names: the file (device and inode) when it exists, else the resolved folder and name,
// so that "x", "./x" and "d/../x" compare equal.
struct FileIdentity {
    bool exists = false;
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string normalised;

    bool same(const FileIdentity& o) const
    {
        if (exists || o.exists) {
            return exists && o.exists && dev == o.dev && ino == o.ino;
        }
        return normalised == o.normalised;
    }
};

FileIdentity identify(const char* path)
{
    FileIdentity id;
    struct stat st;
    if (::stat(path, &st) == 0) {
        id.exists = true;
        id.regular = S_ISREG(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    std::string p = followLinks(path);
    if (p.empty()) {
        p = path;
    }
    char folder[PATH_MAX];
    id.normalised = ::realpath(folderOf(p).c_str(), folder) ? std::string(folder) + "/" + nameOf(p) : p;
    return id;
}

// A template or ready-made blob may be given as the output of the same kind: it is read whole
// before the outputs are committed.
constexpr std::pair<std::string_view, std::string_view> kUpdatedInPlace[] = {
    {"infile-template-bb1st", "outfile-bb1st"},
    {"infile-blob-bb1st-ref", "outfile-bb1st"},
    {"infile-blob-bl2e", "outfile-blob-bl2e"},
    {"infile-blob-bl2x", "outfile-blob-bl2x"},
    {"infile-template-ddrfw-fip", "outfile-ddrfw-fip"},
    {"infile-template-device-fip-header", "outfile-device-fip-header"},
    {"infile-blob-bl40", "outfile-blob-bl40"},
    {"infile-blob-bl31", "outfile-blob-bl31"},
    {"infile-blob-bl32", "outfile-blob-bl32"},
};

bool updatedInPlace(std::string_view input, std::string_view output)
{
    for (const auto& [in, out] : kUpdatedInPlace) {
        if (in == input && out == output) {
            return true;
        }
    }
    return false;
}

// ---- staged outputs ---------------------------------------------------------------------------------

struct Staged {
    std::string path;
    std::string label;
    bool secret;
    std::unique_ptr<data::Buffer> bytes;
};

std::vector<Staged>& stagedOutputs()
{
    static std::vector<Staged> staged;  // secrets are wiped at exit, when a run ends early
    return staged;
}

// The temporary files of a commit; removed unless the commit gets through. (The run ends through
// exit(), which unwinds nothing, so removal is explicit.)
class Temporaries {
public:
    void add(std::string path) { paths_.push_back(std::move(path)); }
    void committed(size_t i) { paths_[i].clear(); }
    void removeAll()
    {
        for (const std::string& t : paths_) {
            if (!t.empty()) {
                ::unlink(t.c_str());
            }
        }
    }

private:
    std::vector<std::string> paths_;
};

enum class Failed { Open, Write };

// Removes the commit's temporary files and ends the run with the output's open or write line.
[[noreturn]] void failCommit(Temporaries& temporaries, Failed what, const Staged& s)
{
    temporaries.removeAll();
    if (what == Failed::Open) {
        Base::stdoutError("ERROR: cannot open %s file '%s' for writing\n", s.label.c_str(), s.path.c_str());
    }
    Base::stdoutError("ERROR: fail when writing %s file '%s'\n", s.label.c_str(), s.path.c_str());
}

bool writeAll(int fd, const unsigned char* p, size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) {
            continue;
        }
        if (w <= 0) {
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// A new file beside the target, created exclusively under a name that nothing else uses.
int createTemporary(const std::string& folder, const std::string& name, mode_t mode, std::string& path)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[8];
        if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
            return -1;
        }
        std::string suffix;
        for (unsigned char c : r) {
            suffix += kChars[c % (sizeof kChars - 1)];
        }
        // Short enough for any file system, whatever the target's name.
        path = folder + "/." + name.substr(0, 200) + "." + suffix;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

void checkFileClashes(parser::Base& options)
{
    struct Named {
        std::string option;
        const char* path;
        FileIdentity id;
    };
    std::vector<Named> inputs;
    std::vector<Named> outputs;
    for (const parser::Option& o : options.optionTable()) {
        if (o.kind != parser::Option::String) {
            continue;
        }
        const char* path = *static_cast<const char* const*>(o.target);
        const std::string_view name = o.longName;
        if (path == nullptr) {
            continue;
        }
        if (name.starts_with("infile-")) {
            inputs.push_back({o.longName, path, identify(path)});
        } else if (name.starts_with("outfile-")) {
            FileIdentity id = identify(path);
            if (!id.exists || id.regular) {
                outputs.push_back({o.longName, path, std::move(id)});
            }
        }
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const Named& out = outputs[i];
        for (const Named& in : inputs) {
            if (!updatedInPlace(in.option, out.option) && out.id.same(in.id)) {
                Base::stdoutError("ERROR: --%s and --%s name the same file '%s'\n", out.option.c_str(), in.option.c_str(), out.path);
            }
        }
        for (size_t j = i + 1; j < outputs.size(); ++j) {
            if (out.id.same(outputs[j].id)) {
                Base::stdoutError("ERROR: --%s and --%s name the same file '%s'\n", out.option.c_str(), outputs[j].option.c_str(),
                          out.path);
            }
        }
    }
}

void stageOutput(const void* buf, const char* path, const char* label, size_t size, bool secret)
{
    if (path == nullptr) {
        return;
    }
    if (buf == nullptr) {
        helper::Failure::fatal("invalid buffer pointer of %s\n", label);
    }
    std::unique_ptr<data::Buffer> bytes = secret ? std::make_unique<data::SecretBuffer>(size) : std::make_unique<data::Buffer>(size);
    bytes->write(buf, size, 0);
    stagedOutputs().push_back({path, label, secret, std::move(bytes)});
}

void commitOutputs()
{
    // Left in the run-wide set until the end, so that secrets are wiped however the run ends.
    const std::vector<Staged>& staged = stagedOutputs();

    struct Target {
        std::string path;       // the file that is replaced, its links followed
        std::string folder;
        std::string temporary;  // empty for a target written directly
    };
    std::vector<Target> targets(staged.size());
    Temporaries temporaries;

    // Every regular target first goes to a synced temporary file beside it.
    for (size_t i = 0; i < staged.size(); ++i) {
        const Staged& s = staged[i];
        Target& t = targets[i];
        struct stat st;
        const bool exists = ::stat(s.path.c_str(), &st) == 0;
        if (exists && !S_ISREG(st.st_mode)) {
            t.path = s.path;
            temporaries.add({});
            continue;
        }
        // An existing file as the system resolves it (also /dev/stdout onto a file); a new one
        // through its dangling links, which writing has always created.
        char resolved[PATH_MAX];
        t.path = exists ? (::realpath(s.path.c_str(), resolved) ? std::string(resolved) : s.path) : followLinks(s.path);
        if (t.path.empty()) {
            failCommit(temporaries, Failed::Open, s);
        }
        t.folder = folderOf(t.path);
        // A secret is readable by its owner only; another output keeps the mode of the file it
        // replaces, or gets the usual mode of a new file.
        const int fd = createTemporary(t.folder, nameOf(t.path), s.secret ? 0600 : 0666, t.temporary);
        if (fd < 0) {
            failCommit(temporaries, Failed::Open, s);
        }
        temporaries.add(t.temporary);
        if (!s.secret && exists && ::fchmod(fd, st.st_mode & 0777) != 0) {
            ::close(fd);
            failCommit(temporaries, Failed::Open, s);
        }
        bool ok = writeAll(fd, s.bytes->data(), s.bytes->size()) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            failCommit(temporaries, Failed::Write, s);
        }
    }

    // Devices and FIFOs cannot be replaced: they are written as they are.
    for (size_t i = 0; i < staged.size(); ++i) {
        const Staged& s = staged[i];
        if (!targets[i].temporary.empty()) {
            continue;
        }
        const int fd = ::open(targets[i].path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, s.secret ? 0600 : 0666);
        if (fd < 0) {
            failCommit(temporaries, Failed::Open, s);
        }
        bool ok = writeAll(fd, s.bytes->data(), s.bytes->size());
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            failCommit(temporaries, Failed::Write, s);
        }
    }

    for (size_t i = 0; i < staged.size(); ++i) {
        const Target& t = targets[i];
        if (t.temporary.empty()) {
            continue;
        }
        if (::rename(t.temporary.c_str(), t.path.c_str()) != 0) {
            failCommit(temporaries, Failed::Write, staged[i]);
        }
        temporaries.committed(i);
    }
    std::vector<std::string> synced;
    for (const Target& t : targets) {
        if (!t.temporary.empty() && std::find(synced.begin(), synced.end(), t.folder) == synced.end()) {
            syncFolder(t.folder);
            synced.push_back(t.folder);
        }
    }
    stagedOutputs().clear();
}

std::vector<std::pair<std::string, std::vector<unsigned char>>> takeStagedOutputs()
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> taken;
    for (const Staged& s : stagedOutputs()) {
        taken.emplace_back(s.path, std::vector<unsigned char>(s.bytes->data(), s.bytes->data() + s.bytes->size()));
    }
    stagedOutputs().clear();
    return taken;
}

}  // namespace launcher
