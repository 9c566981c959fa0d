// A folder of the run's own for temporary files, gone on every way out.
#pragma once

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "removal_on_signal.hpp"

namespace pairsift::cli {

class TemporaryFolder {
public:
    // In `parent`, else $TMPDIR, else /tmp. Throws ToolError when it cannot
    // be made.
    explicit TemporaryFolder(const std::string& parent);
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    // A new file in the folder, open for writing; removed with the folder,
    // on a signal too. Any thread may call it. Throws ToolError.
    [[nodiscard]] std::FILE* create(const std::string& name);
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return folder_; }
    [[nodiscard]] std::filesystem::path pathOf(const std::string& name) const { return folder_ / name; }
    // ToolError "cannot WHAT a temporary file in FOLDER: reason", from errno.
    [[noreturn]] void fail(const std::string& what) const;
    // Renames one file over another of the folder's. Throws ToolError.
    void rename(const std::string& from, const std::string& to);
    // Removes one file early, to give its room back.
    void remove(const std::string& name) noexcept;

private:
    std::filesystem::path folder_;
    std::mutex removalsGuard_;
    std::vector<PendingRemoval*> removals_;  // the folder's first
};

}  // namespace pairsift::cli
