// On Windows the folder goes when the run ends, by its destructor; a
// console's Ctrl+C ends the process without one, as it does for sort.
#include "temporary_folder.hpp"

namespace pairsift::cli {

void removeOnSignal(const std::string&) {}
void forgetRemovalOnSignal() noexcept {}

}  // namespace pairsift::cli
