// The menu command: compare the two lists of the active view.
#pragma once

namespace pairsift::plugin {

// Never throws: a failure ends the run quietly, and what was appended stays.
void pairsiftCommand() noexcept;

}  // namespace pairsift::plugin
