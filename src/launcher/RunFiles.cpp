#include "launcher/RunFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "data/Invariant.h"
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

// The path, then each path that following a symbolic link of the last component leads to, up to
// the first that is no link, also one whose target does not exist yet (writing through it creates
// the target, as writing in place always did). Empty for a loop of links.
std::vector<std::string> linkChain(const std::string& path)
{
    std::vector<std::string> chain{path};
    for (int hops = 0; hops < 40; ++hops) {
        const std::string p = chain.back();
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return chain;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target - 1);
        if (n <= 0) {
            return chain;
        }
        const std::string link(target, static_cast<size_t>(n));
        chain.push_back(link[0] == '/' ? link : folderOf(p) + "/" + link);
    }
    return {};
}

// The path with every symbolic link of its last component followed by their text; empty for a loop
// of links. Paths that exist are resolved by the system instead.
std::string followLinks(const std::string& path)
{
    const std::vector<std::string> chain = linkChain(path);
    return chain.empty() ? std::string() : chain.back();
}

// ---- standard descriptors ----------------------------------------------------------------------------

// Which of descriptors 0, 1 and 2 the run holds in place of ones its caller closed, and the file that
// holds them: the reading end of a pipe of the run's own.
struct HeldDescriptors {
    bool any = false;
    bool held[3] = {};
    dev_t dev = 0;
    ino_t ino = 0;
};
HeldDescriptors heldDescriptors;

// Whether what a name was found to be is the held pipe: the name is one of a closed descriptor's
// (/dev/stderr, /dev/fd/2, /proc/self/fd/2, a link to one of them).
bool isHeld(const struct stat& st)
{
    return heldDescriptors.any && st.st_dev == heldDescriptors.dev && st.st_ino == heldDescriptors.ino;
}

// ---- identities -------------------------------------------------------------------------------------

// What a path names: the file (device and inode) when it exists, else the resolved folder and name,
// so that "x", "./x" and "d/../x" compare equal. A held descriptor counts as closed: its names are
// told by the descriptor's own entry, as when it had no target.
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
    const bool found = ::stat(path, &st) == 0;
    if (found && !isHeld(st)) {
        id.exists = true;
        id.regular = S_ISREG(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
        return id;
    }
    const bool held = found;  // the name reaches the held pipe and nothing else
    std::string p;
    for (const std::string& link : linkChain(path)) {
        if (!held || (::stat(link.c_str(), &st) == 0 && isHeld(st))) {
            p = link;
        }
    }
    if (p.empty()) {
        p = path;
    }
    char folder[PATH_MAX];
    id.normalised = ::realpath(folderOf(p).c_str(), folder) ? std::string(folder) + "/" + nameOf(p) : p;
    return id;
}

// The null device, which takes any bytes and keeps none.
bool isNullDevice(const struct stat& st)
{
    struct stat null;
    return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) && st.st_rdev == null.st_rdev;
}

// Whether an output would go where the run prints its progress lines: a name of descriptor 1, or the
// file it has open. Where that is the null device, nothing is mixed and nothing is refused.
bool onStandardOutput(const char* path)
{
    struct stat out;
    const bool outOpen = !heldDescriptors.held[STDOUT_FILENO] && ::fstat(STDOUT_FILENO, &out) == 0;
    if (outOpen && isNullDevice(out)) {
        return false;
    }
    for (const std::string_view name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        if (name == path) {
            return true;
        }
    }
    struct stat st;
    return outOpen && ::stat(path, &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino;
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

enum class Failed { Open, Write };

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

// Makes a new entry beside a target under a hidden name that nothing else uses: `make` creates
// the given path exclusively, failing with EEXIST when the name is taken.
template <typename Make>
bool makeHidden(const std::string& folder, const std::string& name, std::string& path, Make make)
{
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[8];
        if (::getrandom(r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
            return false;
        }
        std::string suffix;
        for (unsigned char c : r) {
            suffix += kChars[c % (sizeof kChars - 1)];
        }
        // Short enough for any file system, whatever the target's name.
        path = folder + "/." + name.substr(0, 200) + "." + suffix;
        if (make(path)) {
            return true;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    path.clear();
    return false;
}

// Copies an open file's bytes to another; false on any failure.
bool copyBytes(int from, int to)
{
    unsigned char buf[65536];
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0;
        }
        if (!writeAll(to, buf, static_cast<size_t>(n))) {
            return false;
        }
    }
}

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// A descriptor's link (/dev/fd/3, /proc/self/fd/3, /dev/stderr) names an open file, not a place in a
// folder: it is written as it is, since a rename would leave whoever holds the descriptor the old bytes.
// It is told by an entry of a /proc folder on the path's way of links.
bool throughDescriptor(const std::string& path)
{
    for (const std::string& p : linkChain(path)) {
        char resolved[PATH_MAX];
        if (::realpath(folderOf(p).c_str(), resolved) != nullptr) {
            const std::string_view folder(resolved);
            if (folder.starts_with("/proc") && (folder.size() == 5 || folder[5] == '/')) {
                return true;
            }
        }
    }
    return false;
}

// ---- signals during a commit --------------------------------------------------------------------------

// The signals whose default action ends the process and that a handler can catch; during a commit
// they first remove its temporaries and backups. Left out are the faults a process raises on itself
// (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), after which no handler runs safely, and
// SIGXFSZ, which the commit ignores instead (IgnoredFileSizeSignal).
const std::vector<int>& endingSignalList()
{
    static const std::vector<int> list = [] {
        std::vector<int> l = {SIGHUP,    SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM, SIGUSR1,
                              SIGUSR2,   SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
        for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
            l.push_back(sig);
        }
        for (const int sig : l) {
            VORN_INVARIANT(sig > 0 && sig < NSIG);  // an index of the handlers' tables
        }
        return l;
    }();
    return list;
}

sigset_t endingSignals()
{
    sigset_t set;
    ::sigemptyset(&set);
    for (const int sig : endingSignalList()) {
        ::sigaddset(&set, sig);
    }
    return set;
}

static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<const char*>* gLeftovers = nullptr;  // the paths the handler removes, null where none
std::atomic<size_t> gLeftoverCount = 0;

void removeLeftoversAndEnd(int sig)
{
    const size_t n = gLeftoverCount.load();
    for (size_t i = 0; i < n; ++i) {
        if (const char* path = gLeftovers[i].load()) {
            ::unlink(path);
        }
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered with the default action once the handler returns
}

// Holds the ending signals back over a step that must not be cut in two.
class HeldSignals {
public:
    HeldSignals()
    {
        const sigset_t set = endingSignals();
        ::pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t old_;
};

// Ignores SIGXFSZ while a commit writes, so that a file-size limit (ulimit -f) fails the write (EFBIG)
// like any other instead of ending the process over its temporaries; the caller's disposition is back
// after restore(), before a signing command could inherit it.
class IgnoredFileSizeSignal {
public:
    IgnoredFileSizeSignal()
    {
        struct sigaction sa {};
        sa.sa_handler = SIG_IGN;
        ::sigemptyset(&sa.sa_mask);
        installed_ = ::sigaction(SIGXFSZ, &sa, &old_) == 0;
    }
    ~IgnoredFileSizeSignal() { restore(); }
    IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
    IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;

    void restore()
    {
        if (installed_) {
            ::sigaction(SIGXFSZ, &old_, nullptr);
            installed_ = false;
        }
    }

private:
    bool installed_ = false;
    struct sigaction old_ {};
};

// The files a commit has made and not yet given their place, in fixed slots that an ending signal
// removes. Signals the caller ignores stay ignored; the old handlers are back after restore().
class Leftovers {
public:
    explicit Leftovers(size_t slots) : paths_(new std::atomic<const char*>[slots]), count_(slots)
    {
        for (size_t i = 0; i < count_; ++i) {
            paths_[i].store(nullptr);
        }
        gLeftovers = paths_.get();
        gLeftoverCount.store(count_);
        struct sigaction sa {};
        sa.sa_handler = removeLeftoversAndEnd;
        sa.sa_mask = endingSignals();
        for (const int sig : endingSignalList()) {
            struct sigaction current {};
            ::sigaction(sig, nullptr, &current);
            installed_[sig] = current.sa_handler == SIG_DFL && ::sigaction(sig, &sa, &old_[sig]) == 0;
        }
    }
    ~Leftovers() { restore(); }
    Leftovers(const Leftovers&) = delete;
    Leftovers& operator=(const Leftovers&) = delete;

    // The path must stay unchanged while it is held.
    void hold(size_t slot, const std::string& path) { paths_[slot].store(path.c_str()); }
    void release(size_t slot) { paths_[slot].store(nullptr); }
    void removeAll()
    {
        for (size_t i = 0; i < count_; ++i) {
            if (const char* path = paths_[i].exchange(nullptr)) {
                ::unlink(path);
            }
        }
    }
    void restore()
    {
        for (const int sig : endingSignalList()) {
            if (installed_[sig]) {
                ::sigaction(sig, &old_[sig], nullptr);
                installed_[sig] = false;
            }
        }
        gLeftoverCount.store(0);
    }

private:
    std::unique_ptr<std::atomic<const char*>[]> paths_;
    size_t count_;
    // By signal number.
    bool installed_[NSIG] = {};
    struct sigaction old_[NSIG] = {};
};

// ---- the commit ---------------------------------------------------------------------------------------

// One run's outputs written together: each regular target gets a synced temporary file beside it,
// each existing one a hidden backup (a hard link, or a copy where the file system has none), then
// the temporaries are renamed into place; a failure anywhere puts back every replaced target.
class Commit {
public:
    explicit Commit(const std::vector<Staged>& staged) : staged_(staged), targets_(staged.size()), leftovers_(2 * staged.size()) {}

    void run()
    {
        for (size_t i = 0; i < staged_.size(); ++i) {
            prepare(i);
        }
        for (size_t i = 0; i < staged_.size(); ++i) {
            keepBackup(i);
        }
        // Devices, FIFOs and descriptors' links are written as they are.
        for (size_t i = 0; i < staged_.size(); ++i) {
            writeDirectly(i);
        }
        {
            HeldSignals held;
            for (size_t i = 0; i < staged_.size(); ++i) {
                Target& t = targets_[i];
                if (t.temporary.empty()) {
                    continue;
                }
                if (::rename(t.temporary.c_str(), t.path.c_str()) != 0) {
                    fail(Failed::Write, i);
                }
                t.replaced = true;
                leftovers_.release(temporarySlot(i));
            }
            for (size_t i = 0; i < staged_.size(); ++i) {
                if (!targets_[i].backup.empty()) {
                    ::unlink(targets_[i].backup.c_str());
                    leftovers_.release(backupSlot(i));
                }
            }
            // A signal held over the renames ends the process only once the outputs are in place
            // for good.
            std::vector<std::string> synced;
            for (const Target& t : targets_) {
                if (!t.temporary.empty() && std::find(synced.begin(), synced.end(), t.folder) == synced.end()) {
                    syncFolder(t.folder);
                    synced.push_back(t.folder);
                }
            }
            leftovers_.restore();
        }
        fileSizeSignal_.restore();
    }

private:
    struct Target {
        std::string path;       // the file that is replaced, its links followed
        std::string folder;
        bool direct = false;    // a device, a FIFO or a descriptor's link, written as it is
        struct stat existing {};
        bool exists = false;
        std::string temporary;  // the new bytes, until renamed into place
        std::string backup;     // the replaced file, until the commit is through
        bool replaced = false;
    };

    static size_t temporarySlot(size_t i) { return 2 * i; }
    static size_t backupSlot(size_t i) { return 2 * i + 1; }

    // Writes output i to a synced temporary file beside its target, or marks it for direct writing.
    void prepare(size_t i)
    {
        const Staged& s = staged_[i];
        Target& t = targets_[i];
        t.exists = ::stat(s.path.c_str(), &t.existing) == 0;
        // A device, a FIFO or a socket cannot be replaced; a regular or new file anywhere (also
        // under /dev, as on /dev/shm) is staged, unless named through a descriptor's link.
        if ((t.exists && !S_ISREG(t.existing.st_mode)) || throughDescriptor(s.path)) {
            t.direct = true;
            t.path = s.path;
            return;
        }
        // A file the caller may not write is refused, as writing in place always refused it.
        if (t.exists && ::faccessat(AT_FDCWD, s.path.c_str(), W_OK, AT_EACCESS) != 0) {
            fail(Failed::Open, i);
        }
        // An existing file as the system resolves it; a new one through its dangling links, which
        // writing has always created.
        char resolved[PATH_MAX];
        t.path = t.exists ? (::realpath(s.path.c_str(), resolved) ? std::string(resolved) : s.path) : followLinks(s.path);
        if (t.path.empty()) {
            fail(Failed::Open, i);
        }
        t.folder = folderOf(t.path);
        // A secret is readable by its owner only; another output keeps the mode of the file it
        // replaces, or gets the usual mode of a new file.
        int fd = -1;
        {
            HeldSignals held;
            if (makeHidden(t.folder, nameOf(t.path), t.temporary, [&](const std::string& p) {
                    fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, s.secret ? 0600 : 0666);
                    return fd >= 0;
                })) {
                leftovers_.hold(temporarySlot(i), t.temporary);
            }
        }
        if (fd < 0) {
            fail(Failed::Open, i);
        }
        if (!s.secret && t.exists && ::fchmod(fd, t.existing.st_mode & 0777) != 0) {
            ::close(fd);
            fail(Failed::Open, i);
        }
        bool ok = writeAll(fd, s.bytes->data(), s.bytes->size()) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            fail(Failed::Write, i);
        }
    }

    // Keeps the file that output i replaces under a hidden name beside it, so that it can be put back.
    void keepBackup(size_t i)
    {
        Target& t = targets_[i];
        if (t.direct || !t.exists) {
            return;
        }
        // A link to another's file in a sticky folder (/tmp) could not be removed again: a copy
        // is taken there, as on a file system without hard links (FAT).
        struct stat folder;
        const bool mayLink = ::stat(t.folder.c_str(), &folder) == 0 &&
                             ((folder.st_mode & S_ISVTX) == 0 || t.existing.st_uid == ::geteuid());
        bool linked = false;
        int fd = -1;
        {
            HeldSignals held;
            if (makeHidden(t.folder, nameOf(t.path), t.backup, [&](const std::string& p) {
                    if (mayLink) {
                        if (::link(t.path.c_str(), p.c_str()) == 0) {
                            linked = true;
                            return true;
                        }
                        if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) {
                            return false;
                        }
                    }
                    fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    return fd >= 0;
                })) {
                leftovers_.hold(backupSlot(i), t.backup);
            }
        }
        if (linked) {
            return;
        }
        if (fd < 0) {
            fail(Failed::Open, i);
        }
        // The copy is written like an output: a write it cannot finish (a full disk, a file-size
        // limit) fails as a write.
        const int from = ::open(t.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const bool copied = from >= 0 && copyBytes(from, fd);
        if (from >= 0) {
            ::close(from);
        }
        bool ok = copied;
        if (::geteuid() == 0) {
            ok = ::fchown(fd, t.existing.st_uid, t.existing.st_gid) == 0 && ok;
        }
        ok = ::fchmod(fd, t.existing.st_mode & 07777) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            fail(from >= 0 && !copied ? Failed::Write : Failed::Open, i);
        }
    }

    // Writes output i in place when it is a device, a FIFO or a descriptor's link.
    void writeDirectly(size_t i)
    {
        const Staged& s = staged_[i];
        if (!targets_[i].direct) {
            return;
        }
        if (namesHeldStandardDescriptor(s.path.c_str())) {
            fail(Failed::Open, i);
        }
        const int fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, s.secret ? 0600 : 0666);
        if (fd < 0) {
            fail(Failed::Open, i);
        }
        // A key written over an existing file must not stay readable by others.
        struct stat st;
        if (s.secret && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 && ::fchmod(fd, 0600) != 0) {
            ::close(fd);
            fail(Failed::Open, i);
        }
        bool ok = writeAll(fd, s.bytes->data(), s.bytes->size());
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            fail(Failed::Write, i);
        }
    }

    // Puts every replaced target back (or removes the new file where there was none), removes the
    // temporaries and backups, and ends the run with output i's open or write line.
    [[noreturn]] void fail(Failed what, size_t i)
    {
        for (size_t j = 0; j < targets_.size(); ++j) {
            const Target& t = targets_[j];
            if (!t.replaced) {
                continue;
            }
            if (t.backup.empty()) {
                ::unlink(t.path.c_str());
            } else {
                // A backup that cannot be put back is left, holding the only copy of the old bytes.
                ::rename(t.backup.c_str(), t.path.c_str());
                leftovers_.release(backupSlot(j));
            }
        }
        leftovers_.removeAll();
        leftovers_.restore();
        fileSizeSignal_.restore();
        const Staged& s = staged_[i];
        if (what == Failed::Open) {
            Base::stdoutError("ERROR: cannot open %s file '%s' for writing\n", s.label.c_str(), s.path.c_str());
        }
        Base::stdoutError("ERROR: fail when writing %s file '%s'\n", s.label.c_str(), s.path.c_str());
    }

    const std::vector<Staged>& staged_;
    std::vector<Target> targets_;
    Leftovers leftovers_;
    IgnoredFileSizeSignal fileSizeSignal_;
};

}  // namespace

void holdClosedStandardDescriptors()
{
    bool closed[3] = {};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        closed[fd] = ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
    }
    if (!closed[STDIN_FILENO] && !closed[STDOUT_FILENO] && !closed[STDERR_FILENO]) {
        return;
    }
    // The reading end of a pipe whose writing end is closed: a write fails with EBADF as on the
    // closed descriptor, a read finds nothing, and its names open nothing (they are checked against
    // it). Close-on-exec: a signing command finds the descriptor closed, as the caller left it.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        helper::Failure::fatal("a closed standard descriptor cannot be held: %s", std::strerror(errno));
    }
    ::close(ends[1]);
    // The lowest free number, that of the first closed descriptor.
    VORN_INVARIANT(ends[0] <= STDERR_FILENO && closed[ends[0]]);
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (closed[fd] && fd != ends[0] && ::dup3(ends[0], fd, O_CLOEXEC) != fd) {
            helper::Failure::fatal("a closed standard descriptor cannot be held: %s", std::strerror(errno));
        }
        heldDescriptors.held[fd] = closed[fd];
    }
    struct stat st;
    VORN_INVARIANT(::fstat(ends[0], &st) == 0);
    heldDescriptors.dev = st.st_dev;
    heldDescriptors.ino = st.st_ino;
    heldDescriptors.any = true;
}

bool namesHeldStandardDescriptor(const char* path)
{
    struct stat st;
    return heldDescriptors.any && ::stat(path, &st) == 0 && isHeld(st);
}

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
            if (onStandardOutput(path)) {
                helper::Failure::fatal("--%s '%s' is the standard output, where the run prints its progress lines", o.longName,
                                       path);
            }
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
    // Nothing printed afterwards could end the run over outputs already in place.
    helper::Failure::flushProgressLines();
    // Left in the run-wide set until the end, so that secrets are wiped however the run ends.
    Commit(stagedOutputs()).run();
    stagedOutputs().clear();
}

std::vector<std::pair<std::string, std::unique_ptr<data::Buffer>>> takeStagedOutputs()
{
    std::vector<std::pair<std::string, std::unique_ptr<data::Buffer>>> taken;
    for (Staged& s : stagedOutputs()) {
        taken.emplace_back(s.path, std::move(s.bytes));
    }
    stagedOutputs().clear();
    return taken;
}

}  // namespace launcher
