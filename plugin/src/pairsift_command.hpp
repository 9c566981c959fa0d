// The menu command: compare the two lists of the active view.
#pragma once

namespace pairsift::plugin {

// Never throws: a run that cannot finish keeps what it appended and shows
// one message saying so.
void pairsiftCommand() noexcept;

}  // namespace pairsift::plugin
