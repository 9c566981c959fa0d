// The steps of --in-place on POSIX systems: the file opened once and
// locked; the new file made with mkstemp, removed on a signal until renamed
// over it.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/xattr.h>
#endif

#include "platform/in_place_steps.hpp"
#include "platform/removal_on_signal.hpp"
#include "tool_error.hpp"

namespace pairsift::cli::in_place {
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

void syncDirectory(const std::filesystem::path& directory) noexcept {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

Failure failure(Fault fault, std::string reason = {}) {
    return Failure{fault, std::move(reason)};
}

}  // namespace

struct TakenFile {
    std::filesystem::path target;  // the file itself, links followed
    Descriptor file;               // open, regular and locked
    struct stat record {};         // as it was when locked, before reading
    std::string temporary;         // the new file's name, once it exists
    Descriptor written;            // the new file, open
    PendingRemoval* removal = nullptr;
};

void release(TakenFile* file) noexcept {
    delete file;
}

Taken takeFile(const std::string& name) {
    Taken taken(new TakenFile);
    TakenFile& s = *taken;
    // A run that waited for the lock may find the file replaced by the run
    // before it: then it takes the new file, until the name and the lock
    // agree.
    for (int attempt = 0;; ++attempt) {
        // A pipe seen through /dev/fd (as <(...) gives it) has no path of
        // its own to follow: say what it is before looking for one.
        struct stat given {};
        if (::stat(name.c_str(), &given) == 0 && !S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) {
            throw failure(Fault::notRegular);
        }
        std::error_code error;
        s.target = std::filesystem::canonical(std::filesystem::path(name), error);
        if (error) {
            throw failure(Fault::cannotOpen, error.message());
        }
        // Not blocking: a FIFO with no writer must not hang the open.
        s.file = Descriptor(::open(s.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (s.file.get() < 0 || ::fstat(s.file.get(), &s.record) != 0) {
            throw failure(Fault::cannotOpen, lastError());
        }
        if (S_ISDIR(s.record.st_mode)) {
            throw failure(Fault::isDirectory);
        }
        // A device or a pipe cannot be replaced by a file (think of /dev/null).
        if (!S_ISREG(s.record.st_mode)) {
            throw failure(Fault::notRegular);
        }
        if (::faccessat(AT_FDCWD, s.target.c_str(), W_OK, AT_EACCESS) != 0) {
            throw failure(Fault::notWritable);
        }
        int locked = 0;
        while ((locked = ::flock(s.file.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (locked != 0) {
            throw failure(Fault::cannotLock, lastError());
        }
        struct stat named {};
        if (::fstat(s.file.get(), &s.record) != 0) {
            throw failure(Fault::cannotOpen, lastError());
        }
        if (::stat(s.target.c_str(), &named) == 0 && snapshotOf(named).sameFile(snapshotOf(s.record))) {
            break;
        }
        if (attempt == 1000) {
            throw failure(Fault::keepsBeingReplaced);
        }
    }
    const int flags = ::fcntl(s.file.get(), F_GETFL);
    if (flags >= 0) {
        ::fcntl(s.file.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return taken;
}

std::uint64_t takenSize(const TakenFile& file) noexcept {
    return static_cast<std::uint64_t>(file.record.st_size);
}

// A stream of its own over a copy of the descriptor, which stays open; on
// failure, null and the reason.
std::FILE* streamOnCopy(int fd, const char* mode, std::string& reason) {
    const int copy = ::dup(fd);
    std::FILE* const stream = copy < 0 ? nullptr : ::fdopen(copy, mode);
    if (stream == nullptr) {
        reason = lastError();
        if (copy >= 0) {
            ::close(copy);
        }
    }
    return stream;
}

std::FILE* openForReading(TakenFile& file) {
    std::string reason;
    std::FILE* const stream = streamOnCopy(file.file.get(), "rb", reason);
    if (stream == nullptr) {
        throw failure(Fault::cannotRead, reason);
    }
    return stream;
}

std::FILE* createBeside(TakenFile& file) {
    // As mkstemp makes it (a random name, O_EXCL, mode 0600), but with the
    // name and its removal's entry made first: nothing that can fail to
    // allocate lies between the file's making and its registration.
    const std::string pattern = temporaryPattern(file.target);
    const std::size_t randomAt = pattern.size() - 6;
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        file.temporary = pattern;
        for (std::size_t at = randomAt; at < pattern.size(); ++at) {
            file.temporary[at] = letters[device() % (sizeof letters - 1)];
        }
        withSignalsHeld([&] {
            PendingRemoval* const removal = reserveRemoval(file.temporary);
            file.written = Descriptor(
                ::open(file.temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
            if (file.written.get() < 0) {
                error = errno;
                forgetRemoval(removal);
                return;
            }
            error = 0;
            armRemoval(removal);
            file.removal = removal;
        });
    }
    if (file.written.get() < 0) {
        file.temporary.clear();
        throw failure(Fault::cannotCreateBeside, error == EEXIST ? "too many names were taken" : std::strerror(error));
    }
    std::string reason;
    std::FILE* const stream = streamOnCopy(file.written.get(), "wb", reason);
    if (stream == nullptr) {
        discardBeside(file);
        throw failure(Fault::cannotWrite, reason);
    }
    return stream;
}

void closeDurably(TakenFile& file, std::FILE* stream) {
    if (std::fclose(stream) != 0 || ::fsync(file.written.get()) != 0) {
        throw failure(Fault::cannotWrite, lastError());
    }
}

// In an order that never grants more than the file had: the new file is
// 0600 and ours until its owner and group are set; a group that cannot be
// kept gets no rights; the ACL comes before the mode, which then restores
// the ACL's mask from the group bits.
void giveWhatTheFileHad(TakenFile& file) {
    const int fd = file.written.get();
    const struct stat& record = file.record;
    bool groupKept = ::fchown(fd, record.st_uid, record.st_gid) == 0;
    if (!groupKept) {
        // Not allowed to give the file away: it becomes ours, and keeps
        // its group where we belong to it.
        groupKept = ::fchown(fd, static_cast<uid_t>(-1), record.st_gid) == 0;
    }
    std::string reason;
    if (!copyExtendedAttributes(file.file.get(), fd, reason)) {
        throw failure(Fault::cannotCopyAttributes, reason);
    }
    mode_t mode = record.st_mode & 07777;
    if (!groupKept) {
        mode &= ~static_cast<mode_t>(S_IRWXG | S_ISGID);
    }
    if (::fchmod(fd, mode) != 0) {
        throw failure(Fault::cannotSetPermissions, lastError());
    }
}

Change changeSinceTaken(const TakenFile& file) {
    struct stat named {};
    struct stat opened {};
    const Snapshot taken = snapshotOf(file.record);
    if (::stat(file.target.c_str(), &named) != 0 || !snapshotOf(named).sameFile(taken)) {
        return Change::removedOrReplaced;
    }
    if (::fstat(file.file.get(), &opened) != 0 || !snapshotOf(opened).sameState(taken) ||
        !snapshotOf(named).sameState(taken)) {
        return Change::changed;
    }
    return Change::none;
}

void putInPlace(TakenFile& file) {
    // Built first: once the new file is in place, nothing may fail.
    const std::filesystem::path folder = file.target.parent_path();
    int error = 0;
    withSignalsHeld([&] {
        if (::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
            error = errno;
            ::unlink(file.temporary.c_str());
        }
        forgetRemoval(file.removal);
        file.temporary.clear();
    });
    if (error != 0) {
        throw failure(Fault::cannotReplace, std::strerror(error));
    }
    syncDirectory(folder);
}

void discardBeside(TakenFile& file) noexcept {
    if (file.temporary.empty()) {
        return;
    }
    ::unlink(file.temporary.c_str());
    forgetRemoval(file.removal);
    file.temporary.clear();
}

}  // namespace pairsift::cli::in_place
