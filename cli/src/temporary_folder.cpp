// The run's temporary folder, made with a name no other run can guess.
#include "temporary_folder.hpp"

#include <random>
#include <system_error>

#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

// Makes a randomly named folder under the given parent, or under the system's temporary folder
// when that is empty, and reaches its files by path. The folder and each file made by create are
// registered for removal on a signal, and the handles are kept in removals_, the folder's first.
// The destructor deletes the folder with its contents, then gives the handles back.
TemporaryFolder::TemporaryFolder(const std::string& parent) {
    std::filesystem::path base = parent;
    std::error_code error;
    if (base.empty()) {
        // $TMPDIR, else /tmp; on Windows, the user's temporary folder.
        base = std::filesystem::temp_directory_path(error);
        if (error) {
            base = "/tmp";
        }
    }
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = base / ("pairsift-" + std::to_string(device()));
        // An existing folder of that name gives false without an error, so the next random name is
        // tried; a real error ends the loop.
        if (std::filesystem::create_directory(candidate, error)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, error);
            folder_ = candidate;
            // Registered before any file, since the handler works newest first and can remove the
            // folder only once it is empty.
            removals_.push_back(removeOnSignal(folder_.string()));
            return;
        }
        if (error) {
            break;
        }
    }
    // With no error set, all 100 names were taken.
    throw ToolError("cannot create a temporary folder in " + shellQuoted(base.string()) + ": " +
                    (error ? error.message() : "too many attempts"));
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    // Newest first, as they lie in the list.
    for (auto removal = removals_.rbegin(); removal != removals_.rend(); ++removal) {
        // forgetRemoval searches from the newest entry, so this order keeps each search short.
        forgetRemoval(*removal);
    }
}

std::FILE* TemporaryFolder::create(const std::string& name) {
    const std::string where = (folder_ / name).string();
    {
        // Guards the vector when several threads create files.
        const std::lock_guard<std::mutex> lock(removalsGuard_);
        // Registered before the file exists, so a signal after fopen still finds its path;
        // removing a missing file just fails.
        removals_.push_back(removeOnSignal(where));
    }
    std::FILE* const file = std::fopen(where.c_str(), "w+b");
    if (file == nullptr) {
        fail("create");
    }
    return file;
}

void TemporaryFolder::fail(const std::string& what) const {
    throw ToolError("cannot " + what + " a temporary file in " + shellQuoted(folder_.string()) + ": " + lastError());
}

void TemporaryFolder::rename(const std::string& from, const std::string& to) {
    std::error_code error;
    // The error_code form does not throw by itself, so the failure can be reported as a ToolError.
    std::filesystem::rename(folder_ / from, folder_ / to, error);
    if (error) {
        throw ToolError("cannot rename a temporary file in " + shellQuoted(folder_.string()) + ": " + error.message());
    }
}

void TemporaryFolder::remove(const std::string& name) noexcept {
    std::error_code error;
    std::filesystem::remove(folder_ / name, error);
}

}  // namespace pairsift::cli
