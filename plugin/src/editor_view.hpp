// Requests to the editor: which view is active, its lines, and appending.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host_interface.hpp"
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

void appendText(const EditorView& view, std::string_view text);
void appendLines(const EditorView& view, const LineList& lines);

// The report writer over one view; `appended` turns true once the editor
// has taken a first piece.
struct ViewWriter {
    EditorView view;
    bool* appended;

    void appendText(std::string_view text) const {
        plugin::appendText(view, text);
        *appended = true;
    }
    void appendLines(const LineList& lines) const {
        plugin::appendLines(view, lines);
        *appended = *appended || !lines.empty();
    }
};

}  // namespace pairsift::plugin
