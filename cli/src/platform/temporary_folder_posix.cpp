// The run's temporary folder on POSIX systems: made by mkdirat with mode
// 0700, as mkdtemp makes it, checked to be the folder made, and used only
// through descriptors from then on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/temporary_folder.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

// Makes a fresh private folder and keeps two descriptors open, one for its parent and one for the
// folder itself. The later calls work relative to the second, so a file is found in the folder
// held open, whatever its path has come to name since. The constructor registers the folder for
// removal on a signal, and the destructor removes it, drops the registration and then closes both
// descriptors. Making and registering run with signals held, so that a signal cannot come between
// the two.
TemporaryFolder::TemporaryFolder(const std::string& parent) {
    const std::filesystem::path base = parentOf(parent);
    parent_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0) {
        cannotCreate(base, lastError());
    }
    std::random_device device;
    std::string reason = "too many attempts";
    for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
        name_ = "pairsift-" + std::to_string(device());
        withSignalsHeld([&] {
            if (::mkdirat(parent_, name_.c_str(), 0700) != 0) {
                reason = lastError();
                return;
            }
            descriptor_ = ::openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // O_NOFOLLOW refuses a symbolic link, and the owner and mode are read from the open
            // descriptor. Mode 0700 & 0077 is 0 and passes; 0750 leaves 0050 and is refused.
            struct stat record {};
            if (descriptor_ < 0 || ::fstat(descriptor_, &record) != 0 || record.st_uid != ::geteuid() ||
                (record.st_mode & 0077) != 0) {
                // Replaced between its making and its opening: not ours.
                reason = "the new folder was replaced";
                if (descriptor_ >= 0) {
                    ::close(descriptor_);
                }
                descriptor_ = -1;
                // Makes the loop below treat this as a taken name and try another; close may have
                // changed errno.
                errno = EEXIST;
                return;
            }
            removal_ = removeFolderOnSignal(parent_, name_, descriptor_);
        });
        if (descriptor_ < 0 && errno != EEXIST) {
            break;
        }
    }
    // A constructor that throws gets no destructor call, so the parent is closed here.
    if (descriptor_ < 0) {
        ::close(parent_);
        cannotCreate(base, reason);
    }
    folder_ = base / name_;
}

TemporaryFolder::~TemporaryFolder() {
    withSignalsHeld([&] {
        // Needs both descriptors still open.
        removeFolderAt(parent_, name_, descriptor_);
        forgetRemoval(removal_);
    });
    ::close(descriptor_);
    ::close(parent_);
}

std::FILE* TemporaryFolder::create(const std::string& name) {
    int file = -1;
    // The registry taken: a signal's removal never runs between the file's
    // making and its being there to remove.
    withSignalsHeld(
        [&] { file = ::openat(descriptor_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); });
    if (file < 0) {
        fail("create");
    }
    // fdopen owns the descriptor only if it succeeds; otherwise it is closed here, and errno is
    // kept for the message.
    std::FILE* const stream = ::fdopen(file, "w+b");
    if (stream == nullptr) {
        const int reason = errno;
        ::close(file);
        errno = reason;
        fail("create");
    }
    return stream;
}

OpenStream TemporaryFolder::openToRead(const std::string& name) const {
    const int file = ::openat(descriptor_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    OpenStream stream(file >= 0 ? ::fdopen(file, "rb") : nullptr);
    if (!stream) {
        const int reason = errno;
        if (file >= 0) {
            ::close(file);
        }
        errno = reason;
        fail("read");
    }
    return stream;
}

void TemporaryFolder::rename(const std::string& from, const std::string& to) {
    // An existing file named `to` is replaced.
    if (::renameat(descriptor_, from.c_str(), descriptor_, to.c_str()) != 0) {
        fail("rename");
    }
}

void TemporaryFolder::remove(const std::string& name) noexcept {
    ::unlinkat(descriptor_, name.c_str(), 0);
}

}  // namespace pairsift::cli
