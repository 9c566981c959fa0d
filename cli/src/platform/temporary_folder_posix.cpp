// The run's temporary folder on POSIX systems: made by mkdirat with mode
// 0700, as mkdtemp makes it, checked to be the folder made, and used only
// through descriptors from then on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/temporary_folder.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

namespace {

// What makes a parent unsafe to hold the run's folder, or null: one that
// others may write to can have the folder renamed or removed away from
// under the run unless the sticky bit keeps them to their own entries.
const char* unsafeParent(int parent) {
    struct stat record {};
    if (::fstat(parent, &record) != 0) {
        return nullptr;  // the calls below fail with the reason
    }
    if ((record.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (record.st_mode & S_ISVTX) == 0) {
        return "others may write to it and it lacks the sticky bit (chmod +t), so the run's files are not safe there";
    }
    return nullptr;
}

}  // namespace

TemporaryFolder::TemporaryFolder(const std::string& parent) {
    const std::filesystem::path base = parentOf(parent);
    parent_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_ < 0) {
        cannotCreate(base, lastError());
    }
    if (const char* const unsafe = unsafeParent(parent_)) {
        ::close(parent_);
        cannotCreate(base, unsafe);
    }
    std::random_device device;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && descriptor_ < 0 && error == EEXIST; ++attempt) {
        // Everything that allocates comes before the folder exists, so that
        // no failure after it can leave it behind.
        name_ = "pairsift-" + std::to_string(device());
        folder_ = base / name_;
        withSignalsHeld([&] {
            PendingRemoval* const removal = reserveFolderRemoval(parent_, name_);
            if (::mkdirat(parent_, name_.c_str(), 0700) != 0) {
                error = errno;
                forgetRemoval(removal);
                return;
            }
            descriptor_ = ::openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor_ < 0) {
                // Too many open files and the like: the folder is ours and
                // empty, and goes at once.
                error = errno;
                ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
                forgetRemoval(removal);
                return;
            }
            struct stat record {};
            if (::fstat(descriptor_, &record) != 0 || record.st_uid != ::geteuid() || (record.st_mode & 0077) != 0) {
                // Replaced between its making and its opening: not ours to
                // remove; another name is tried.
                ::close(descriptor_);
                descriptor_ = -1;
                error = EEXIST;
                forgetRemoval(removal);
                return;
            }
            armRemoval(removal, descriptor_);
            removal_ = removal;
        });
    }
    if (descriptor_ < 0) {
        ::close(parent_);
        cannotCreate(base, error == EEXIST ? "too many names were taken or replaced" : std::strerror(error));
    }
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
