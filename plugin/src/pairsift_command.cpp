// One run of Pairsift against the active editor view.
#include "pairsift_command.hpp"

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>

#include "editor_view.hpp"
#include "failure_message.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/limit_error.hpp"

namespace pairsift::plugin {
namespace {

// The run itself; everything it holds is released when it returns, before
// any message is shown.
void runOnActiveView(RunOutcome& outcome) {
    const EditorView view = connectView(currentView());
    outcome.lines = lineCount(view);
    const auto source = [&view](std::uint64_t line, std::string& buffer) { getLineText(view, line, buffer); };
    ViewWriter writer(view, outcome.appended);
    runComparison(source, outcome.lines, writer);
}

}  // namespace

void pairsiftCommand() noexcept {
    // Nothing may unwind into the editor: it would take the user's unsaved
    // documents down with it. A run that cannot finish stops where it is,
    // keeps what it appended, and says so once.
    RunOutcome outcome;
    try {
        runOnActiveView(outcome);
    } catch (const LimitError&) {
        outcome.failure = RunFailure::tooLong;
    } catch (const std::bad_alloc&) {
        outcome.failure = RunFailure::memory;
    } catch (const std::length_error&) {  // a buffer asked past the library's limit
        outcome.failure = RunFailure::memory;
    } catch (const DocumentReadOnly&) {
        outcome.failure = RunFailure::readOnly;
    } catch (const AppendRefused&) {  // NOLINT(bugprone-empty-catch): the component refused for its own reasons
    } catch (...) {  // NOLINT(bugprone-empty-catch): nothing else is thrown; if it were, the run just ends
    }
    if (outcome.failure != RunFailure::none) {
        showFailure(outcome);
    }
}

}  // namespace pairsift::plugin
