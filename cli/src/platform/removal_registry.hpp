// The registry of what a run leaves on disk, shared by every platform's
// handler: what is registered, and the one lock that file creation and the
// handler both take.
#pragma once

#include <filesystem>
#include <string>

#include "platform/removal_on_signal.hpp"

namespace pairsift::cli {

struct PendingRemoval {
    std::filesystem::path name;  // a path, or a name in `parent`
    int parent = -1;             // POSIX: the folder open that `name` lies in; AT_FDCWD for a path
    int folder = -1;             // POSIX: a folder's own descriptor; -1 for a file
    bool isFolder = false;       // a folder and the files in it
    bool armed = false;          // true once what it names exists
};

[[nodiscard]] PendingRemoval* registerRemoval(PendingRemoval removal);

// Takes the registry for good, so that no file is made or renamed after,
// calls `first` (which may close the run's files), and removes every entry,
// newest first. For the handler alone.
void removeAllForGood(void (*first)() noexcept = nullptr) noexcept;

// One entry removed, the platform's way.
void removeEntry(const PendingRemoval& removal) noexcept;

}  // namespace pairsift::cli
