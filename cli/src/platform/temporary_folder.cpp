// What the run's temporary folder says and where it goes, on every platform.
#include "platform/temporary_folder.hpp"

#include "platform/native_path.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

std::filesystem::path TemporaryFolder::parentOf(const std::string& parent) {
    return parent.empty() ? defaultTemporaryParent() : nativePath(parent);
}

void TemporaryFolder::cannotCreate(const std::filesystem::path& base, const std::string& reason) {
    throw ToolError("cannot create a temporary folder in " + shellQuoted(displayName(base)) + ": " + reason);
}

void TemporaryFolder::fail(const std::string& what) const {
    throw ToolError("cannot " + what + " a temporary file in " + shellQuoted(displayName(folder_)) + ": " +
                    lastError());
}

}  // namespace pairsift::cli
