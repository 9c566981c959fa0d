// --in-place on POSIX systems: open once, lock, read, write beside, copy
// what the file had, check it is unchanged, rename, unlock.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "in_place.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// A descriptor that closes itself.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }

    [[nodiscard]] int get() const noexcept { return fd_; }
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Everything a change to a file leaves behind, at full precision.
struct Snapshot {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    timespec changed;

    [[nodiscard]] bool sameFile(const Snapshot& other) const noexcept {
        return device == other.device && inode == other.inode;
    }
    [[nodiscard]] bool sameState(const Snapshot& other) const noexcept {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return sameFile(other) && size == other.size && same(modified, other.modified) && same(changed, other.changed);
    }
};

Snapshot snapshotOf(const struct stat& record) {
#if defined(__APPLE__)
    return {record.st_dev, record.st_ino, record.st_size, record.st_mtimespec, record.st_ctimespec};
#else
    return {record.st_dev, record.st_ino, record.st_size, record.st_mtim, record.st_ctim};
#endif
}

// The temporary file's name, for the signal handler: it may only call
// async-signal-safe functions, so the name waits in a fixed buffer.
char pendingTemporary[4096];
volatile std::sig_atomic_t havePendingTemporary = 0;

extern "C" void removeTemporaryAndDie(int signal) {
    if (havePendingTemporary != 0) {
        ::unlink(pendingTemporary);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Signals held back while a temporary comes into being or goes, so the
// handler never sees half a name.
class SignalsHeld {
public:
    SignalsHeld() noexcept {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : cleanupSignals) {
            sigaddset(&held, signal);
        }
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

void installCleanupHandlers() {
    for (const int signal : cleanupSignals) {
        struct sigaction action {};
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue;  // nohup: the user asked for the run to go on
        }
        action.sa_handler = removeTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

// "NAME.pairsift-XXXXXX" beside the target, NAME cut short where the whole
// would pass the file system's limit on a name.
std::string temporaryPattern(const std::filesystem::path& target) {
    const std::string directory = target.parent_path().string();
    const std::string base = target.filename().string();
    const std::string suffix = ".pairsift-XXXXXX";
    long limit = ::pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
    if (limit <= 0) {
        limit = 255;
    }
    const std::size_t room =
        static_cast<std::size_t>(limit) > suffix.size() + 1 ? static_cast<std::size_t>(limit) - suffix.size() : 1;
    return (target.parent_path() / base.substr(0, room)).string() + suffix;
}

// Copies every extended attribute that can be copied. The access ACL lives
// in one of them on Linux; losing it could widen a right, so that one must
// copy or the run fails.
bool copyExtendedAttributes([[maybe_unused]] int from, [[maybe_unused]] int to, std::string& failure) {
#if defined(__linux__)
    const ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize < 0) {
        return errno == ENOTSUP || errno == ENOSYS;
    }
    std::vector<char> names(static_cast<std::size_t>(listSize) + 1, '\0');
    const ssize_t got = ::flistxattr(from, names.data(), names.size() - 1);
    if (got < 0) {
        failure = "cannot list its extended attributes: " + lastError();
        return false;
    }
    for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += std::strlen(names.data() + at) + 1) {
        const char* name = names.data() + at;
        const bool isAcl = std::strcmp(name, "system.posix_acl_access") == 0;
        const ssize_t size = ::fgetxattr(from, name, nullptr, 0);
        std::vector<char> value(size > 0 ? static_cast<std::size_t>(size) : 1);
        const ssize_t read = size < 0 ? -1 : ::fgetxattr(from, name, value.data(), value.size());
        if (read < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(read), 0) != 0) {
            if (isAcl) {
                failure = "cannot copy its ACL: " + lastError();
                return false;
            }
        }
    }
#endif
    return true;
}

[[noreturn]] void discardAndThrow(const std::string& temporary, const std::string& message) {
    {
        const SignalsHeld held;
        ::unlink(temporary.c_str());
        havePendingTemporary = 0;
    }
    throw ToolError(message);
}

void syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

}  // namespace

struct InPlaceFile::State {
    std::string quoted;            // the name as the user gave it, for messages
    std::filesystem::path target;  // the file itself, links followed
    Descriptor file;               // open, regular and locked
    struct stat record {};         // as it was when locked, before reading
    Bytes bytes;
};

InPlaceFile::InPlaceFile(const std::string& name) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.quoted = shellQuoted(name);
    const std::string unchanged = "; left unchanged";
    // A run that waited for the lock may find the file replaced by the run
    // before it: then it takes the new file, until the name and the lock
    // agree.
    for (int attempt = 0;; ++attempt) {
        // A pipe seen through /dev/fd (as <(...) gives it) has no path of
        // its own to follow: say what it is before looking for one.
        struct stat given {};
        if (::stat(name.c_str(), &given) == 0 && !S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) {
            throw ToolError(s.quoted + " is not a regular file" + unchanged);
        }
        std::error_code error;
        s.target = std::filesystem::canonical(std::filesystem::path(name), error);
        if (error) {
            throw ToolError("cannot open " + s.quoted + ": " + error.message());
        }
        // Not blocking: a FIFO with no writer must not hang the open.
        s.file = Descriptor(::open(s.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (s.file.get() < 0) {
            throw ToolError("cannot open " + s.quoted + ": " + lastError());
        }
        if (::fstat(s.file.get(), &s.record) != 0) {
            throw ToolError("cannot open " + s.quoted + ": " + lastError());
        }
        if (S_ISDIR(s.record.st_mode)) {
            throw ToolError(s.quoted + " is a directory");
        }
        // A device or a pipe cannot be replaced by a file (think of /dev/null).
        if (!S_ISREG(s.record.st_mode)) {
            throw ToolError(s.quoted + " is not a regular file" + unchanged);
        }
        if (::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0) {
            throw ToolError(s.quoted + " is not writable" + unchanged);
        }
        int locked = 0;
        while ((locked = ::flock(s.file.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            throw ToolError("cannot lock " + s.quoted + ": " + lastError() + unchanged);
        }
        struct stat named {};
        if (::fstat(s.file.get(), &s.record) != 0) {
            throw ToolError("cannot open " + s.quoted + ": " + lastError());
        }
        if (::stat(s.target.c_str(), &named) == 0 && snapshotOf(named).sameFile(snapshotOf(s.record))) {
            break;
        }
        if (attempt == 1000) {
            throw ToolError(s.quoted + " keeps being replaced; left unchanged");
        }
    }
    const int flags = ::fcntl(s.file.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(s.file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    std::FILE* stream = ::fdopen(::dup(s.file.get()), "rb");
    if (stream == nullptr) {
        throw ToolError("cannot read " + s.quoted + ": " + lastError());
    }
    try {
        s.bytes = readStream(stream, s.quoted, static_cast<std::size_t>(s.record.st_size));
    } catch (const std::bad_alloc&) {
        std::fclose(stream);
        throw ToolError("out of memory" + unchanged);
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
}

InPlaceFile::~InPlaceFile() = default;

const Bytes& InPlaceFile::bytes() const noexcept {
    return state_->bytes;
}

void InPlaceFile::replace(const std::function<void(OutputFile&)>& writeContents) {
    State& s = *state_;
    const std::string unchanged = "; " + s.quoted + " left unchanged";
    installCleanupHandlers();

    std::string pattern = temporaryPattern(s.target);
    if (pattern.size() >= sizeof pendingTemporary) {
        throw ToolError("cannot create a file beside " + s.quoted + ": " + std::strerror(ENAMETOOLONG) + unchanged);
    }
    Descriptor temporary;
    {
        const SignalsHeld held;
        temporary = Descriptor(::mkstemp(pattern.data()));  // mode 0600
        if (temporary.get() >= 0) {
            std::memcpy(pendingTemporary, pattern.c_str(), pattern.size() + 1);
            havePendingTemporary = 1;
        }
    }
    if (temporary.get() < 0) {
        throw ToolError("cannot create a file beside " + s.quoted + ": " + lastError() + unchanged);
    }
    const auto fail = [&pattern](const std::string& message) { discardAndThrow(pattern, message); };

    std::FILE* stream = ::fdopen(::dup(temporary.get()), "wb");
    if (stream == nullptr) {
        discardAndThrow(pattern, "cannot write " + s.quoted + ": " + lastError() + unchanged);
    }
    if (const std::string failed = writeContentsTo(stream, s.quoted, writeContents); !failed.empty()) {
        std::fclose(stream);
        fail(failed + unchanged);
    }
    if (std::fclose(stream) != 0 || ::fsync(temporary.get()) != 0) {
        fail("cannot write " + s.quoted + ": " + lastError() + unchanged);
    }

    // What the file had, in an order that never grants more than it did:
    // the temporary is 0600 and ours until its owner and group are set; a
    // group that cannot be kept gets no rights; the ACL comes before the
    // mode, which then restores the ACL's mask from the group bits.
    const int fd = temporary.get();
    bool groupKept = ::fchown(fd, s.record.st_uid, s.record.st_gid) == 0;
    if (!groupKept) {
        // Not allowed to give the file away: it becomes ours, and keeps
        // its group where we belong to it.
        groupKept = ::fchown(fd, static_cast<uid_t>(-1), s.record.st_gid) == 0;
    }
    std::string failure;
    if (!copyExtendedAttributes(s.file.get(), fd, failure)) {
        fail(s.quoted + ": " + failure + unchanged);
    }
    mode_t mode = s.record.st_mode & 07777;
    if (!groupKept) {
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    if (::fchmod(fd, mode) != 0) {
        fail("cannot set the permissions of the new " + s.quoted + ": " + lastError() + unchanged);
    }

    // The file must still be the one that was read, as it was read: a file
    // put there meanwhile is not overwritten, a removed one is not brought
    // back, and another writer's change is kept.
    struct stat named {};
    struct stat opened {};
    if (::stat(s.target.c_str(), &named) != 0 || !snapshotOf(named).sameFile(snapshotOf(s.record))) {
        fail(s.quoted + " was removed or replaced while it was being read; nothing written");
    }
    if (::fstat(s.file.get(), &opened) != 0 || !snapshotOf(opened).sameState(snapshotOf(s.record)) ||
        !snapshotOf(named).sameState(snapshotOf(s.record))) {
        fail(s.quoted + " changed while it was being read; left unchanged");
    }
    {
        const SignalsHeld held;
        if (::rename(pattern.c_str(), s.target.c_str()) != 0) {
            const std::string reason = lastError();
            ::unlink(pattern.c_str());
            havePendingTemporary = 0;
            throw ToolError("cannot replace " + s.quoted + ": " + reason + unchanged);
        }
        havePendingTemporary = 0;
    }
    syncDirectory(s.target.parent_path());
}

}  // namespace pairsift::cli
