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

[[nodiscard]] HWND currentView() noexcept;
[[nodiscard]] std::uint64_t lineCount(HWND view) noexcept;

// The line's bytes, line end included; empty for a length of 0 or less.
// Throws when the buffer cannot hold the line, before any SCI_GETLINE.
void getLineText(HWND view, std::uint64_t line, std::string& buffer);

void appendText(HWND view, std::string_view text);
void appendLines(HWND view, const LineList& lines);

// The report writer over one view.
struct ViewWriter {
    HWND view;

    void appendText(std::string_view text) const { plugin::appendText(view, text); }
    void appendLines(const LineList& lines) const { plugin::appendLines(view, lines); }
};

}  // namespace pairsift::plugin
