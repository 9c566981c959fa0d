// Window procedures of the fake editor.
#include "fake_editor.hpp"

#include <cstring>
#include <stdexcept>

#include "host_interface.hpp"

namespace pairsift::test {

// Answers window messages for a fake main window and two fake views by reading and changing the
// FakeNpp and FakeView structs a test holds. Each window stores a pointer to its struct, and the
// direct function gets the same pointer as its first argument, so both routes end in one handler
// and differ only in the logged flag. The exported functions record trial blocks and message boxes
// in function-local statics, which outlast a FakeEditor.
std::vector<ShownMessage>& shownMessages() {
    static std::vector<ShownMessage> shown;
    return shown;
}

namespace {

template <typename State>
State* stateOf(HWND window) {
    // Null until createWindow has stored the state: messages sent while CreateWindowExW runs
    // arrive earlier, so both window procedures test for it.
    return reinterpret_cast<State*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK nppProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FakeNpp* npp = stateOf<FakeNpp>(window);
    if (npp != nullptr && message == NPPM_GETCURRENTSCINTILLA) {
        ++npp->queries;
        // With answers off the caller's int stays untouched: currentView then keeps its -1 and
        // takes the second view.
        if (npp->answers) {
            *reinterpret_cast<int*>(lParam) = npp->currentView;
        }
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT handle(FakeView* view, UINT message, WPARAM wParam, LPARAM lParam, bool direct);

// The view's direct function: the same handler, called in place.
sptr_t __cdecl directFunction(sptr_t directPointer, unsigned int message, uptr_t wParam, sptr_t lParam) {
    return handle(reinterpret_cast<FakeView*>(directPointer), message, wParam, lParam, true);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    FakeView* view = stateOf<FakeView>(window);
    // The handler indexes counts by message - 2000, so only the 1000 numbers that fit may pass.
    if (view == nullptr || message < 2000 || message > 2999) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return handle(view, message, wParam, lParam, false);
}

LRESULT handle(FakeView* view, UINT message, WPARAM wParam, LPARAM lParam, bool direct) {
    LoggedMessage logged{message, wParam, lParam, {}, direct};
    // Appending drops the cached split this refers to, so no case may read lines after an append.
    const FakeLines& lines = view->lines();
    LRESULT result = 0;
    switch (message) {
        case SCI_GETDIRECTFUNCTION:
            result = view->givesDirectFunction ? reinterpret_cast<LRESULT>(&directFunction) : 0;
            break;
        case SCI_GETDIRECTPOINTER:
            result = view->givesDirectPointer ? reinterpret_cast<LRESULT>(view) : 0;
            break;
        case SCI_GETLINECOUNT:
            result = view->forcedLineCount.value_or(static_cast<LRESULT>(lines.lineCount()));
            break;
        case SCI_LINELENGTH: {
            // A forced length changes this answer alone; SCI_GETLINE still copies the line's real
            // size.
            const auto forced = view->forcedLineLength.find(wParam);
            result = forced != view->forcedLineLength.end()
                         ? forced->second
                         : static_cast<LRESULT>(lines.line(static_cast<std::size_t>(wParam)).size());
            break;
        }
        case SCI_GETLINE: {
            const std::string_view line = lines.line(static_cast<std::size_t>(wParam));
            std::memcpy(reinterpret_cast<char*>(lParam), line.data(), line.size());
            result = static_cast<LRESULT>(line.size());
            break;
        }
        case SCI_APPENDTEXT:
            // Copied before the outcome is decided, so the log also shows the bytes of a refused
            // append.
            logged.appended.assign(reinterpret_cast<const char*>(lParam), wParam);
            // The count rises only after this test: with appendsFailFrom at 1, the first append (0
            // seen) passes and the second fails.
            if (view->appendsFailFrom && view->appendsSeen >= *view->appendsFailFrom) {
                view->status = 2;
            } else if (!view->readOnly) {
                view->append(logged.appended);
                // Inside one undo action, appending "a" then "b" leaves the single step "ab";
                // outside, two steps.
                if (view->undoDepth > 0 && view->undoOpen) {
                    view->undoSteps.back() += logged.appended;
                } else {
                    view->undoSteps.push_back(logged.appended);
                    view->undoOpen = view->undoDepth > 0;
                }
            }
            ++view->appendsSeen;
            break;
        case SCI_BEGINUNDOACTION:
            ++view->undoDepth;
            break;
        case SCI_ENDUNDOACTION:
            // Only the outermost end closes the step, and an end without a begin changes nothing.
            if (view->undoDepth > 0 && --view->undoDepth == 0) {
                view->undoOpen = false;
            }
            break;
        case SCI_GETLENGTH:
            result = static_cast<LRESULT>(view->document.size());
            break;
        case SCI_GETREADONLY:
            result = view->readOnly ? 1 : 0;
            break;
        case SCI_ALLOCATE:
            view->allocated = wParam;
            if (view->allocateFails) {
                view->status = 2;
            }
            break;
        case SCI_GETSTATUS:
            result = view->status;
            break;
        case SCI_SETSTATUS:
            view->status = static_cast<LRESULT>(wParam);
            break;
        case SCI_SETSEL:
            if (wParam == static_cast<WPARAM>(-1) && lParam == -1) {
                view->caret = view->selectionEnd = view->document.size();
            }
            break;
        default:
            break;
    }
    ++view->counts[message - 2000];
    if (view->keepsLog) {
        view->log.push_back(std::move(logged));
    }
    return result;
}

HWND createWindow(const wchar_t* className, WNDPROC procedure, void* state) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    // The result is ignored because a second FakeEditor registers the same names again; that call
    // fails, but the existing class still serves.
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, className, className, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        throw std::runtime_error("cannot create a message-only window");
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    return window;
}

}  // namespace

// The windows keep the addresses of npp, mainView and secondView, which are declared before the
// handles and so are already constructed here.
FakeEditor::FakeEditor()
    : npp_(createWindow(L"FakeNotepadPlusPlus", nppProc, &npp)),
      main_(createWindow(L"FakeScintillaMain", viewProc, &mainView)),
      second_(createWindow(L"FakeScintillaSecond", viewProc, &secondView)) {}

// The windows go while the structs they point to still exist, since members are destroyed after
// this body.
FakeEditor::~FakeEditor() {
    DestroyWindow(second_);
    DestroyWindow(main_);
    DestroyWindow(npp_);
}

}  // namespace pairsift::test

pairsift::test::TrialBlocks& pairsift::test::trialBlocks() {
    static TrialBlocks blocks;
    return blocks;
}

// Found by the plugin among the program's exports: a trial block before the
// room is asked for, refused on request.
extern "C" __declspec(dllexport) int __cdecl PairsiftRefuseTrialBlock(std::uint64_t bytes) {
    pairsift::test::TrialBlocks& blocks = pairsift::test::trialBlocks();
    blocks.tried.push_back(bytes);
    // The size already includes this block: refuseFrom 0 refuses the first (1 > 0), 2 lets two
    // through.
    return blocks.refuseFrom && blocks.tried.size() > *blocks.refuseFrom ? 1 : 0;
}

// Found by the plugin among the program's exports, in place of MessageBoxW.
extern "C" __declspec(dllexport) int __cdecl PairsiftMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
    // The text is copied into strings, as the caller's buffer ends with its call.
    pairsift::test::shownMessages().push_back({owner, text, caption, style});
    return IDOK;
}
