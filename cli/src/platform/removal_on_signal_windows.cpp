// On Windows temporary files go when the run ends, by their owners; a
// console's Ctrl+C ends the process without a handler, as it does for sort.
// The registry is kept all the same, for a handler to use.
#include <filesystem>
#include <system_error>

#include "platform/removal_registry.hpp"

namespace pairsift::cli {

void watchSignals() {}

void removeEntry(const PendingRemoval& removal) noexcept {
    std::error_code ignored;
    std::filesystem::remove_all(removal.name, ignored);
}

PendingRemoval* removeOnSignal(const std::string& path) {
    return registerRemoval({path, -1, -1});
}

void endOnBrokenPipe() noexcept {}

}  // namespace pairsift::cli
