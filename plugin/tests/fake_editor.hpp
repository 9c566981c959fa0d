// A stand-in for Notepad++ and its two editor views: message-only windows
// that answer the plugin's messages over in-memory documents and log them.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pairsift::test {

struct LoggedMessage {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
    std::string appended;  // the bytes of an SCI_APPENDTEXT
    bool direct = false;   // came through the direct function, not a message
};

// The fake's own line split, apart from the engine's so that a fault there
// is not mirrored here: a line ends after CR LF, LF or a lone CR; what
// follows the last line end (maybe nothing) is the last line.
class FakeLines {
public:
    explicit FakeLines(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool crBeforeLf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            if ((text[i] == '\n' || text[i] == '\r') && !crBeforeLf) starts_.push_back(i + 1);
        }
        starts_.push_back(text.size());
    }
    [[nodiscard]] std::size_t lineCount() const noexcept { return starts_.size() - 1; }
    [[nodiscard]] std::string_view line(std::size_t index) const noexcept {
        return index < lineCount() ? text_.substr(starts_[index], starts_[index + 1] - starts_[index])
                                   : std::string_view();
    }

private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

struct FakeView {
    std::string document;
    std::vector<LoggedMessage> log;
    std::optional<LRESULT> forcedLineCount;
    std::map<WPARAM, LRESULT> forcedLineLength;
    // From this append on (0 the first), appends fail as the component's do
    // when memory runs out: nothing appended, the status set to 2.
    std::optional<int> appendsFailFrom;
    int appendsSeen = 0;
    LRESULT status = 0;
    bool readOnly = false;  // appends are ignored, the status stays
    // SCI_ALLOCATE fails as the component's does without memory: the
    // status set to 2. `allocated` is what it was last asked for.
    bool allocateFails = false;
    std::optional<WPARAM> allocated;
    // The undo history as the component keeps it: one step per append, or
    // one for all the appends between SCI_BEGINUNDOACTION and its
    // SCI_ENDUNDOACTION. `undoDepth` is the actions begun and not ended.
    std::vector<std::string> undoSteps;
    int undoDepth = 0;
    bool undoOpen = false;  // the last step is the open action's
    std::size_t caret = 0;
    std::size_t selectionEnd = 0;
    // What SCI_GETDIRECTFUNCTION and SCI_GETDIRECTPOINTER answer: the fake's
    // direct function and this view, or 0 when switched off.
    bool givesDirectFunction = true;
    bool givesDirectPointer = true;
    // Off for benchmarks: a log entry per request would cost more than the
    // request. The counts, by message number from 2000, are always kept.
    bool keepsLog = true;
    std::array<std::uint64_t, 1000> counts{};

    // Split once and kept until the document changes: the plugin asks for
    // every line, and a split per message would cost O(lines) each.
    const FakeLines& lines() {
        if (!lines_) {
            lines_.emplace(document);
        }
        return *lines_;
    }
    void append(std::string_view bytes) {
        lines_.reset();
        document.append(bytes);
    }

    void reset(std::string text) {
        lines_.reset();
        document = std::move(text);
        log.clear();
        forcedLineCount.reset();
        forcedLineLength.clear();
        appendsFailFrom.reset();
        appendsSeen = 0;
        status = 0;
        readOnly = false;
        allocateFails = false;
        allocated.reset();
        undoSteps.clear();
        undoDepth = 0;
        undoOpen = false;
        caret = selectionEnd = 0;
        givesDirectFunction = givesDirectPointer = keepsLog = true;
        counts.fill(0);
    }

private:
    std::optional<FakeLines> lines_;
};

struct FakeNpp {
    bool answers = true;
    int currentView = 0;
    int queries = 0;
};

// A message box that the plugin asked for: the fake answers it at once
// through PairsiftMessageBox, which the test program exports.
struct ShownMessage {
    HWND owner;
    std::wstring text;
    std::wstring caption;
    UINT style;
};
std::vector<ShownMessage>& shownMessages();

// The sizes of the blocks the plugin tried before asking for room, through
// PairsiftRefuseTrialBlock, which the test program exports; from the
// `refuseFrom`-th (0 the first) on, each is refused as memory that ran out.
struct TrialBlocks {
    std::vector<std::uint64_t> tried;
    std::optional<std::size_t> refuseFrom;
};
TrialBlocks& trialBlocks();

class FakeEditor {
public:
    FakeEditor();
    FakeEditor(const FakeEditor&) = delete;
    FakeEditor& operator=(const FakeEditor&) = delete;
    ~FakeEditor();

    HWND nppWindow() const noexcept { return npp_; }
    HWND mainWindow() const noexcept { return main_; }
    HWND secondWindow() const noexcept { return second_; }

    FakeNpp npp;
    FakeView mainView;
    FakeView secondView;

private:
    HWND npp_ = nullptr;
    HWND main_ = nullptr;
    HWND second_ = nullptr;
};

}  // namespace pairsift::test
