// A stand-in for Notepad++ and its two editor views: message-only windows
// that answer the plugin's messages over in-memory documents and log them.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pairsift/document_lines.hpp"

namespace pairsift::test {

struct LoggedMessage {
    UINT id;
    WPARAM wParam;
    LPARAM lParam;
    std::string appended;  // the bytes of an SCI_APPENDTEXT
};

struct FakeView {
    std::string document;
    std::vector<LoggedMessage> log;
    std::optional<LRESULT> forcedLineCount;
    std::map<WPARAM, LRESULT> forcedLineLength;
    std::size_t caret = 0;
    std::size_t selectionEnd = 0;

    // Split once and kept until the document changes: the plugin asks for
    // every line, and a split per message would cost O(lines) each.
    DocumentLines& lines() {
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
        caret = selectionEnd = 0;
    }

private:
    std::optional<DocumentLines> lines_;
};

struct FakeNpp {
    bool answers = true;
    int currentView = 0;
    int queries = 0;
};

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
