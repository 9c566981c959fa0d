// One run of Pairsift against the active editor view.
#include "pairsift_command.hpp"

#include <cstdint>
#include <string>

#include "editor_view.hpp"
#include "pairsift/comparison_run.hpp"

namespace pairsift::plugin {

void pairsiftCommand() noexcept {
    // Nothing may unwind into the editor: it would take the user's unsaved
    // documents down with it. Out of memory simply ends the run.
    try {
        const EditorView view = connectView(currentView());
        const std::uint64_t lines = lineCount(view);
        const auto source = [&view](std::uint64_t line, std::string& buffer) { getLineText(view, line, buffer); };
        ViewWriter writer{view};
        runComparison(source, lines, writer);
    } catch (...) {  // NOLINT(bugprone-empty-catch): quiet by design, the command shows no messages
    }
}

}  // namespace pairsift::plugin
