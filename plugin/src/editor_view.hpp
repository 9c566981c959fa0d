// Requests to the editor: which view is active, its lines, and appending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host_interface.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/line_list.hpp"

namespace pairsift::plugin {

// The host's window handles, filled by setInfo.
extern NppData nppData;

// One view for one run, with the route its requests take: the view's direct
// function when it gave one, its window messages otherwise.
struct EditorView {
    HWND window = nullptr;
    SciFnDirect direct = nullptr;
    sptr_t directPointer = 0;

    sptr_t send(UINT message, uptr_t wParam = 0, sptr_t lParam = 0) const noexcept;
};

[[nodiscard]] HWND currentView() noexcept;

// Asks the view for its direct function and pointer; both are asked every
// run, and a zero answer to either keeps the run on window messages.
[[nodiscard]] EditorView connectView(HWND window) noexcept;

[[nodiscard]] std::uint64_t lineCount(const EditorView& view) noexcept;

// The line's bytes, line end included; empty for a length of 0 or less.
// Throws when the buffer cannot hold the line, before any SCI_GETLINE.
void getLineText(const EditorView& view, std::uint64_t line, std::string& buffer);

[[nodiscard]] std::uint64_t documentLength(const EditorView& view) noexcept;

// Each returns the bytes it sent to the view.
std::size_t appendText(const EditorView& view, std::string_view text);
std::size_t appendLines(const EditorView& view, const LineList& lines);

// The view did not take an append whole, for another reason than memory:
// the run stops there.
struct AppendRefused {};
// The document is read-only: nothing is appended.
struct DocumentReadOnly {};

// The report writer over one view. After each append the document must
// have grown by what was sent: the editing component reports a failed
// allocation only in its status, so an append it could not hold would
// otherwise leave a hole in the report. `appended` turns true once the
// view has taken a first piece.
class ViewWriter {
public:
    // A group goes in one append of its text (appendLines).
    static constexpr bool takesGroupsWhole = true;

    ViewWriter(const EditorView& view, bool& appended) noexcept : view_(view), appended_(appended) {}
    ViewWriter(const ViewWriter&) = delete;
    ViewWriter& operator=(const ViewWriter&) = delete;
    // Ends the report's undo action where makeRoom began it, on every way
    // out of the run and before any message: the report is one undo step,
    // never merged with what the user types before or after it.
    ~ViewWriter();

    // Before the first append: a read-only document is refused
    // (DocumentReadOnly); the memory the component will need for the whole
    // report (its text and styles, the undo copy, the new lines' index) is
    // tried in this process and let go, and only then is the component
    // asked for room for the document and the report. Where either fails,
    // std::bad_alloc, with the document untouched: near the limit a run
    // stops before its first append rather than part-way. Its last request
    // begins the undo action that holds the report.
    void makeRoom(ReportSize report);

    void appendText(std::string_view text) {
        lengthBefore();
        taken(plugin::appendText(view_, text));
    }
    void appendLines(const LineList& lines) {
        lengthBefore();
        taken(plugin::appendLines(view_, lines));
    }

private:
    void lengthBefore() noexcept;
    void taken(std::size_t sent);

    EditorView view_;
    bool& appended_;
    std::uint64_t length_ = 0;
    bool lengthKnown_ = false;
    bool undoBegun_ = false;
};

}  // namespace pairsift::plugin
