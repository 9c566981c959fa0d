// A folder of the run's own for temporary files, gone on every way out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/removal_on_signal.hpp"

namespace pairsift::cli {

// Made in one step with rights for its owner alone. On POSIX systems every
// use goes through the folder's descriptor: nothing in it is reached by a
// path, so no link or swapped folder can turn a use elsewhere.
class TemporaryFolder {
public:
    // In `parent`, else $TMPDIR, else /tmp; a parent that is a link is
    // followed. Throws ToolError when it cannot be made.
    explicit TemporaryFolder(const std::string& parent);
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    // A new file in the folder, open for writing and reading; never one that
    // is there already. Removed with the folder, on a signal too. Any thread
    // may call it. Throws ToolError.
    [[nodiscard]] std::FILE* create(const std::string& name);
    // A file of the folder's, open to read. Throws ToolError.
    [[nodiscard]] OpenStream openToRead(const std::string& name) const;
    // For messages.
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return folder_; }
    // ToolError "cannot WHAT a temporary file in FOLDER: reason", from errno.
    [[noreturn]] void fail(const std::string& what) const;
    // Renames one file over another of the folder's. Throws ToolError.
    void rename(const std::string& from, const std::string& to);
    // Removes one file early, to give its room back.
    void remove(const std::string& name) noexcept;

private:
    // "cannot create a temporary folder in BASE: reason".
    [[noreturn]] static void cannotCreate(const std::filesystem::path& base, const std::string& reason);
    [[nodiscard]] static std::filesystem::path parentOf(const std::string& parent);
#ifdef _WIN32
    // Windows: a file of the folder's, new or to read; and ToolError "cannot
    // WHAT a temporary file in FOLDER: reason" from a system error code.
    [[nodiscard]] std::FILE* openFile(const std::string& name, bool create) const;
    [[noreturn]] void cannotUse(const char* what, unsigned long error) const;
#endif

    std::filesystem::path folder_;
    std::string name_;     // in its parent
    int parent_ = -1;      // POSIX: the parent folder, open
    int descriptor_ = -1;  // POSIX: the folder itself, open
    PendingRemoval* removal_ = nullptr;
};

}  // namespace pairsift::cli
