// Every editor request is one synchronous call. One run asks, in order:
//   NPPM_GETCURRENTSCINTILLA  (SendMessageW to the main window)
//   SCI_GETDIRECTFUNCTION, SCI_GETDIRECTPOINTER  (SendMessageW to the view)
//   SCI_GETLINECOUNT, then SCI_LINELENGTH (+ SCI_GETLINE) per line read,
//   then SCI_GETREADONLY, SCI_SETSTATUS 0, SCI_GETLENGTH, SCI_ALLOCATE,
//   SCI_GETSTATUS and SCI_BEGINUNDOACTION once, before the first append,
//   then SCI_APPENDTEXT, SCI_SETSEL and SCI_GETLENGTH per report piece
//   (after one the view did not take whole: SCI_GETSTATUS, SCI_SETSTATUS 0),
//   and last SCI_ENDUNDOACTION, whenever the begin was sent,
// all after the first three through the view's direct function when it gave
// one: a window message costs hundreds of times a call, and a run reads
// every line twice over. Nothing is kept between runs.
#include "editor_view.hpp"

#include <cstdint>
#include <new>
#include <optional>

#include "host_seam.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/report_layout.hpp"

namespace pairsift::plugin {

NppData nppData{};

namespace {

void caretToEnd(const EditorView& view) noexcept {
    static_cast<void>(view.send(SCI_SETSEL, static_cast<uptr_t>(-1), -1));
}

void appendBytes(const EditorView& view, std::string_view bytes) noexcept {
    static_cast<void>(
        view.send(SCI_APPENDTEXT, static_cast<uptr_t>(bytes.size()), reinterpret_cast<sptr_t>(bytes.data())));
}

}  // namespace

sptr_t EditorView::send(UINT message, uptr_t wParam, sptr_t lParam) const noexcept {
    if (direct != nullptr) {
        return direct(directPointer, message, wParam, lParam);
    }
    return SendMessageW(window, message, wParam, lParam);
}

HWND currentView() noexcept {
    int which = -1;
    static_cast<void>(SendMessageW(nppData._nppHandle, NPPM_GETCURRENTSCINTILLA, 0, reinterpret_cast<LPARAM>(&which)));
    return which == 0 ? nppData._scintillaMainHandle : nppData._scintillaSecondHandle;
}

EditorView connectView(HWND window) noexcept {
    const LRESULT function = SendMessageW(window, SCI_GETDIRECTFUNCTION, 0, 0);
    const LRESULT pointer = SendMessageW(window, SCI_GETDIRECTPOINTER, 0, 0);
    EditorView view{window, nullptr, 0};
    if (function != 0 && pointer != 0) {
        // The editor hands the function over as a number.
        view.direct = reinterpret_cast<SciFnDirect>(function);  // NOLINT(performance-no-int-to-ptr)
        view.directPointer = pointer;
    }
    return view;
}

std::uint64_t lineCount(const EditorView& view) noexcept {
    // A negative answer would read as billions of lines; no editor sends it.
    const sptr_t count = view.send(SCI_GETLINECOUNT);
    return count > 0 ? static_cast<std::uint64_t>(count) : 0;
}

void getLineText(const EditorView& view, std::uint64_t line, std::string& buffer) {
    // The length at the full width the editor answers with: a line past 2 GiB
    // gets a buffer of its whole size, never a truncated one.
    const sptr_t length = view.send(SCI_LINELENGTH, static_cast<uptr_t>(line));
    if (length <= 0) {
        buffer.clear();
        return;
    }
    buffer.resize(static_cast<std::size_t>(length));
    static_cast<void>(view.send(SCI_GETLINE, static_cast<uptr_t>(line), reinterpret_cast<sptr_t>(buffer.data())));
}

std::uint64_t documentLength(const EditorView& view) noexcept {
    const sptr_t length = view.send(SCI_GETLENGTH);
    return length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

std::size_t appendText(const EditorView& view, std::string_view text) {
    std::string piece;
    piece.reserve(text.size() + crlf.size());
    piece.append(text).append(crlf);
    appendBytes(view, piece);
    caretToEnd(view);
    return piece.size();
}

// One append for the whole group: the editor reacts to every modification,
// so a message per line would take minutes on long lists. The group's lines
// lie with their line ends already; only a list laid out otherwise is joined.
std::size_t appendLines(const EditorView& view, const LineList& lines) {
    std::size_t sent = 0;
    if (const std::optional<std::string_view> text = lines.textWithEnds(crlf)) {
        if (!text->empty()) {
            appendBytes(view, *text);
            sent = text->size();
        }
    } else if (!lines.empty()) {
        std::string joined;
        TextAppender{joined}.appendLines(lines);
        appendBytes(view, joined);
        sent = joined.size();
    }
    caretToEnd(view);
    return sent;
}

namespace {

// Where the trial blocks are kept, so that no compiler drops them as unused.
void* volatile headroomTried = nullptr;

// A test host may refuse a trial block as if memory ran out.
bool hostRefuses(std::uint64_t bytes) noexcept {
    using HostRefusal = int(__cdecl*)(std::uint64_t);
    const auto host = hostSeam<HostRefusal>("PairsiftRefuseTrialBlock");
    return host != nullptr && host(bytes) != 0;
}

// Blocks of these sizes at once, or std::bad_alloc; each let go before
// returning, never touched.
void tryBlocks(const std::uint64_t (&sizes)[4]) {
    void* blocks[4] = {};
    bool held = true;
    for (std::size_t at = 0; at < 4 && held; ++at) {
        held = sizes[at] < static_cast<std::uint64_t>(PTRDIFF_MAX) && !hostRefuses(sizes[at]) &&
               (blocks[at] = ::operator new(static_cast<std::size_t>(sizes[at]) + 1, std::nothrow)) != nullptr;
        headroomTried = blocks[at];
    }
    for (void* const block : blocks) {
        ::operator delete(block);
    }
    headroomTried = nullptr;
    if (!held) {
        throw std::bad_alloc();
    }
}

}  // namespace

// Tried in this process, which is the editor's, before the component is
// asked for anything: a refusal then costs it nothing, where room it had
// made could not be given back. What the component will hold at once by
// the last append: its text and its styles, each grown to the room asked
// for; its undo history, which keeps a copy of every append in one buffer
// grown by doubling, so up to twice the report in one block at its last
// growth; and each new line's start and state.
void ViewWriter::makeRoom(ReportSize report) {
    if (view_.send(SCI_GETREADONLY) != 0) {
        throw DocumentReadOnly{};
    }
    // An earlier failure's status would read as this run's.
    static_cast<void>(view_.send(SCI_SETSTATUS, 0));
    lengthBefore();
    constexpr std::uint64_t perLine = 4 * sizeof(sptr_t);
    const std::uint64_t limit = static_cast<std::uint64_t>(PTRDIFF_MAX) / 2;
    if (length_ > limit || report.bytes > limit / 2 || report.lines > limit / perLine) {
        throw std::bad_alloc();
    }
    // A little more than the report: what the user types next fits the
    // room left, where a buffer grown by one byte would need a second copy
    // of the whole document at once.
    const std::uint64_t room = length_ + report.bytes + (length_ + report.bytes) / 32;
    tryBlocks({room, room, 2 * report.bytes, report.lines * perLine});
    static_cast<void>(view_.send(SCI_ALLOCATE, static_cast<uptr_t>(room)));
    if (view_.send(SCI_GETSTATUS) != 0) {
        static_cast<void>(view_.send(SCI_SETSTATUS, 0));
        throw std::bad_alloc();
    }
    static_cast<void>(view_.send(SCI_BEGINUNDOACTION));
    undoBegun_ = true;
}

ViewWriter::~ViewWriter() {
    if (undoBegun_) {
        static_cast<void>(view_.send(SCI_ENDUNDOACTION));
    }
}

void ViewWriter::lengthBefore() noexcept {
    if (!lengthKnown_) {
        length_ = documentLength(view_);
        lengthKnown_ = true;
    }
}

void ViewWriter::taken(std::size_t sent) {
    length_ += sent;
    if (documentLength(view_) != length_) {
        if (view_.send(SCI_GETSTATUS) == SC_STATUS_BADALLOC) {
            static_cast<void>(view_.send(SCI_SETSTATUS, 0));
            throw std::bad_alloc();
        }
        throw AppendRefused{};
    }
    appended_ = appended_ || sent > 0;
}

}  // namespace pairsift::plugin
