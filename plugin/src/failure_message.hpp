// The one message a run shows: when it could not finish.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pairsift::plugin {

enum class RunFailure {
    none,
    memory,    // std::bad_alloc and its kin
    tooLong,   // a list past the engine's counts (LimitError)
    readOnly,  // the document takes no report
};

// What stopped a run, how many lines it read, and whether it had appended
// anything by then.
struct RunOutcome {
    RunFailure failure = RunFailure::none;
    std::uint64_t lines = 0;
    bool appended = false;
};

// The message's text for a failed run, written into `text` (NUL-ended, cut
// to fit), with no allocation: memory may be what ran out.
void failureText(const RunOutcome& outcome, wchar_t* text, std::size_t capacity) noexcept;

// The text in a message box owned by the editor's window, with a warning
// icon. A host that exports PairsiftMessageBox, as the tests' fake editor
// does, is asked to show it instead, so that no test waits on a box.
void showFailure(const RunOutcome& outcome) noexcept;

}  // namespace pairsift::plugin
