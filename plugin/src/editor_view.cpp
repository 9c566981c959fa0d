// Every editor request is one synchronous SendMessageW.
#include "editor_view.hpp"

#include "pairsift/report_layout.hpp"
#include "pairsift/report_writer.hpp"

namespace pairsift::plugin {

NppData nppData{};

namespace {

LRESULT send(HWND view, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) noexcept {
    return SendMessageW(view, message, wParam, lParam);
}

void caretToEnd(HWND view) noexcept {
    static_cast<void>(send(view, SCI_SETSEL, static_cast<WPARAM>(-1), -1));
}

void appendBytes(HWND view, std::string_view bytes) noexcept {
    static_cast<void>(
        send(view, SCI_APPENDTEXT, static_cast<WPARAM>(bytes.size()), reinterpret_cast<LPARAM>(bytes.data())));
}

}  // namespace

HWND currentView() noexcept {
    int which = -1;
    static_cast<void>(send(nppData._nppHandle, NPPM_GETCURRENTSCINTILLA, 0, reinterpret_cast<LPARAM>(&which)));
    return which == 0 ? nppData._scintillaMainHandle : nppData._scintillaSecondHandle;
}

std::uint64_t lineCount(HWND view) noexcept {
    // A negative answer would read as billions of lines; no editor sends it.
    const LRESULT count = send(view, SCI_GETLINECOUNT);
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

void getLineText(HWND view, std::uint64_t line, std::string& buffer) {
    // The length at the full width the editor answers with: a line past 2 GiB
    // gets a buffer of its whole size, never a truncated one.
    const LRESULT length = send(view, SCI_LINELENGTH, static_cast<WPARAM>(line));
    if (length <= 0) {
        buffer.clear();
        return;
    }
    buffer.resize(static_cast<std::size_t>(length));
    static_cast<void>(send(view, SCI_GETLINE, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(buffer.data())));
}

void appendText(HWND view, std::string_view text) {
    std::string piece;
    piece.reserve(text.size() + crlf.size());
    piece.append(text).append(crlf);
    appendBytes(view, piece);
    caretToEnd(view);
}

// One append for the whole group: the editor reacts to every modification,
// so a message per line would take minutes on long lists.
void appendLines(HWND view, const LineList& lines) {
    if (!lines.empty()) {
        std::string joined;
        TextAppender{joined}.appendLines(lines);
        appendBytes(view, joined);
    }
    caretToEnd(view);
}

}  // namespace pairsift::plugin
