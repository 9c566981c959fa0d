// NppPairsift.dll loaded for real and driven the way Notepad++ drives it.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "failure_message.hpp"
#include "fake_editor.hpp"
#include "host_interface.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/document_lines.hpp"
#include "report_properties.hpp"

namespace pairsift::test {
namespace {

struct Plugin {
    HMODULE module = nullptr;
    BOOL (*isUnicode)() = nullptr;
    void (*setInfo)(NppData) = nullptr;
    const wchar_t* (*getName)() = nullptr;
    FuncItem* (*getFuncsArray)(int*) = nullptr;
    void (*beNotified)(SCNotification*) = nullptr;
    LRESULT (*messageProc)(UINT, WPARAM, LPARAM) = nullptr;
};

template <typename Function>
void find(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    ASSERT_NE(function, nullptr) << name;
}

Plugin& plugin() {
    static Plugin loaded;
    return loaded;
}

FakeEditor& editor() {
    static FakeEditor fake;
    return fake;
}

class PluginEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        Plugin& p = plugin();
        p.module = LoadLibraryW(L"NppPairsift.dll");
        ASSERT_NE(p.module, nullptr) << "NppPairsift.dll not loaded, error " << GetLastError();
        find(p.module, "isUnicode", p.isUnicode);
        find(p.module, "setInfo", p.setInfo);
        find(p.module, "getName", p.getName);
        find(p.module, "getFuncsArray", p.getFuncsArray);
        find(p.module, "beNotified", p.beNotified);
        find(p.module, "messageProc", p.messageProc);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new PluginEnvironment);

void notify(unsigned int code) {
    SCNotification notification{};
    notification.nmhdr.code = code;
    plugin().beNotified(&notification);
}

// setInfo comes once, as in the editor; the contract test makes that call.
void ensureSetInfo() {
    static bool done = false;
    if (!done) {
        plugin().setInfo(NppData{editor().nppWindow(), editor().mainWindow(), editor().secondWindow()});
        done = true;
    }
}

// Runs the command once, and checks in every test that a run begins at
// most one undo action in each view and always ends what it began.
void runCommand() {
    ensureSetInfo();
    FakeView* const views[] = {&editor().mainView, &editor().secondView};
    std::size_t before[2] = {views[0]->log.size(), views[1]->log.size()};
    int count = 0;
    plugin().getFuncsArray(&count)[0]._pFunc();
    for (std::size_t at = 0; at < 2; ++at) {
        int begins = 0;
        int ends = 0;
        for (std::size_t i = before[at]; i < views[at]->log.size(); ++i) {
            begins += views[at]->log[i].id == SCI_BEGINUNDOACTION ? 1 : 0;
            ends += views[at]->log[i].id == SCI_ENDUNDOACTION ? 1 : 0;
        }
        EXPECT_LE(begins, 1);
        EXPECT_EQ(begins, ends);
        EXPECT_EQ(views[at]->undoDepth, 0);
    }
}

// A compact picture of a message log: "LL3" is SCI_LINELENGTH for line 3,
// "GL3" SCI_GETLINE, "LC" the line count, "AP" an append, "SS" the caret move,
// "DF" and "DP" the questions for the direct function and pointer, "RO" the
// read-only question, "AL" the room asked for, "GN" the length, "ST" and
// "ST0" the status asked and cleared, "UB" and "UE" the undo action begun
// and ended.
std::vector<std::string> pictureOf(const std::vector<LoggedMessage>& log) {
    std::vector<std::string> picture;
    for (const LoggedMessage& m : log) {
        switch (m.id) {
            case SCI_GETDIRECTFUNCTION:
                picture.push_back(m.wParam == 0 && m.lParam == 0 ? "DF" : "DF?");
                break;
            case SCI_GETDIRECTPOINTER:
                picture.push_back(m.wParam == 0 && m.lParam == 0 ? "DP" : "DP?");
                break;
            case SCI_GETLINECOUNT:
                picture.push_back(m.wParam == 0 && m.lParam == 0 ? "LC" : "LC?");
                break;
            case SCI_LINELENGTH:
                picture.push_back("LL" + std::to_string(m.wParam) + (m.lParam == 0 ? "" : "?"));
                break;
            case SCI_GETLINE:
                picture.push_back("GL" + std::to_string(m.wParam) + (m.lParam != 0 ? "" : "?"));
                break;
            case SCI_APPENDTEXT:
                picture.push_back(m.wParam == m.appended.size() ? "AP" : "AP?");
                break;
            case SCI_GETLENGTH:
                picture.push_back("GN");
                break;
            case SCI_GETSTATUS:
                picture.push_back("ST");
                break;
            case SCI_SETSTATUS:
                picture.push_back(m.wParam == 0 ? "ST0" : "ST?");
                break;
            case SCI_SETSEL:
                picture.push_back(m.wParam == static_cast<WPARAM>(-1) && m.lParam == -1 ? "SS" : "SS?");
                break;
            case SCI_GETREADONLY:
                picture.push_back(m.wParam == 0 && m.lParam == 0 ? "RO" : "RO?");
                break;
            case SCI_ALLOCATE:
                picture.push_back(m.lParam == 0 ? "AL" : "AL?");
                break;
            case SCI_BEGINUNDOACTION:
                picture.push_back(m.wParam == 0 && m.lParam == 0 ? "UB" : "UB?");
                break;
            case SCI_ENDUNDOACTION:
                picture.push_back(m.wParam == 0 && m.lParam == 0 ? "UE" : "UE?");
                break;
            default:
                picture.push_back("?" + std::to_string(m.id));
                break;
        }
    }
    return picture;
}

// The route of each request: 'd' for the direct function, 'm' for a message.
std::string routesOf(const std::vector<LoggedMessage>& log) {
    std::string routes;
    for (const LoggedMessage& m : log) routes += m.direct ? 'd' : 'm';
    return routes;
}

std::vector<std::string> appendedPieces(const std::vector<LoggedMessage>& log) {
    std::vector<std::string> pieces;
    for (const LoggedMessage& m : log) {
        if (m.id == SCI_APPENDTEXT) pieces.push_back(m.appended);
    }
    return pieces;
}

// Sees the table before setInfo: ctest runs each suite in a process of its
// own, and in one process for all this must stay the first test.
TEST(PluginExports, ContractBeforeAndAfterSetInfo) {
    Plugin& p = plugin();
    EXPECT_EQ(p.isUnicode(), TRUE);
    EXPECT_STREQ(p.getName(), L"NppPairsift");
    EXPECT_EQ(p.messageProc(WM_USER, 1, 2), TRUE);

    int count = -5;
    FuncItem* table = p.getFuncsArray(&count);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 1);
    // Bytes, not a FuncItem{}: a local record's padding need not be zero.
    const unsigned char zero[sizeof(FuncItem)] = {};
    EXPECT_EQ(std::memcmp(table, zero, sizeof zero), 0) << "table must be all zero before setInfo";

    table[0]._cmdID = 22001;  // the host's number, which the plugin must not touch
    ensureSetInfo();
    count = 0;
    EXPECT_EQ(p.getFuncsArray(&count), table);
    EXPECT_EQ(count, 1);
    EXPECT_STREQ(table[0]._itemName, L"Pairsift");
    for (int i = 8; i < nbChar; ++i) {
        EXPECT_EQ(table[0]._itemName[i], L'\0') << i;
    }
    EXPECT_NE(table[0]._pFunc, nullptr);
    EXPECT_EQ(table[0]._cmdID, 22001);
    EXPECT_FALSE(table[0]._init2Check);
    ASSERT_NE(table[0]._pShKey, nullptr);
    unsigned char shortcut[4] = {};
    std::memcpy(shortcut, table[0]._pShKey, 4);
    EXPECT_EQ(shortcut[0], 0x00);
    EXPECT_EQ(shortcut[1], 0x01);
    EXPECT_EQ(shortcut[2], 0x00);
    EXPECT_EQ(shortcut[3], 0x4C);

    // Other notifications and messages change nothing.
    ShortcutKey* const key = table[0]._pShKey;
    for (const unsigned int code : {0U, 1001U, 1008U, 1010U, 2001U}) {
        notify(code);
    }
    p.beNotified(nullptr);
    EXPECT_EQ(p.messageProc(NPPM_GETCURRENTSCINTILLA, 0, 0), TRUE);
    EXPECT_EQ(table[0]._pShKey, key);
    EXPECT_STREQ(p.getName(), L"NppPairsift");
}

const std::string example = "apple\r\nPear\r\napple\r\n\r\npear\r\nfig";

// The same trace, bytes and caret whichever route the view offers; only a
// view that gives both the function and the pointer is called directly.
TEST(PairsiftCommand, MessagesInOrderForTheExampleOnEitherRoute) {
    struct Route {
        const char* name;
        bool givesFunction;
        bool givesPointer;
    };
    for (const Route route : {Route{"direct", true, true}, Route{"no function", false, true},
                              Route{"no pointer", true, false}, Route{"neither", false, false}}) {
        SCOPED_TRACE(route.name);
        editor().npp = FakeNpp{};
        editor().mainView.reset(example);
        editor().mainView.givesDirectFunction = route.givesFunction;
        editor().mainView.givesDirectPointer = route.givesPointer;
        editor().secondView.reset("untouched");
        runCommand();
        // Both direct questions, always, in this order; List 1 up to the blank
        // line; List 2 to the end; then whether the document is read-only,
        // the status cleared, the length, room for the whole report, the
        // status and the undo action begun; then the six pieces, each with
        // its caret move and the length it left; last the undo action ended.
        const std::vector<std::string> expected = {"DF",  "DP",  "LC",  "LL0", "GL0", "LL0", "GL0", "LL1", "GL1", "LL2",
                                                   "GL2", "LL3", "GL3", "LL3", "GL3", "LL4", "GL4", "LL4", "GL4", "LL5",
                                                   "GL5", "RO",  "ST0", "GN",  "AL",  "ST",  "UB",  "AP",  "SS",  "GN",
                                                   "AP",  "SS",  "GN",  "AP",  "SS",  "GN",  "AP",  "SS",  "GN",  "AP",
                                                   "SS",  "GN",  "AP",  "SS",  "GN",  "UE"};
        const std::vector<LoggedMessage>& log = editor().mainView.log;
        EXPECT_EQ(pictureOf(log), expected);
        const bool direct = route.givesFunction && route.givesPointer;
        EXPECT_EQ(routesOf(log), "mm" + std::string(expected.size() - 2, direct ? 'd' : 'm'));
        EXPECT_EQ(editor().npp.queries, 1);
        EXPECT_TRUE(editor().secondView.log.empty());
        EXPECT_EQ(editor().secondView.document, "untouched");

        const std::vector<std::string> pieces = appendedPieces(log);
        ASSERT_EQ(pieces.size(), 6U);
        EXPECT_EQ(pieces[0], formatCommonHeader(1) + "\r\n");
        EXPECT_EQ(pieces[1], "  1   1   Pear\r\n");
        EXPECT_EQ(pieces[2], formatListHeader(listOneTitle, 1) + "\r\n");
        EXPECT_EQ(pieces[3], " 02   apple\r\n");
        EXPECT_EQ(pieces[4], formatListHeader(listTwoTitle, 1) + "\r\n");
        EXPECT_EQ(pieces[5], "  1   fig\r\n");
        EXPECT_EQ(editor().mainView.document, example + reportFor(example));
        EXPECT_EQ(editor().mainView.undoSteps, std::vector<std::string>{reportFor(example)});
        const std::size_t total = editor().mainView.document.size();
        EXPECT_EQ(editor().mainView.allocated, total + total / 32);
        EXPECT_EQ(editor().mainView.caret, editor().mainView.document.size());
    }
}

// The route is asked again on every run: a view that stops offering its
// direct function is reached by messages from the next run on.
TEST(PairsiftCommand, RouteIsChosenAgainEachRun) {
    editor().npp = FakeNpp{};
    FakeView& view = editor().mainView;
    view.reset(example);
    runCommand();
    EXPECT_EQ(routesOf(view.log).substr(2), std::string(view.log.size() - 2, 'd'));
    view.log.clear();
    view.givesDirectPointer = false;
    runCommand();
    EXPECT_EQ(routesOf(view.log), std::string(view.log.size(), 'm'));
    const std::string report = reportFor(example);
    EXPECT_EQ(view.document, example + report + report);
}

TEST(PairsiftCommand, ActiveViewIsReadAndWritten) {
    struct Case {
        bool answers;
        int current;
        bool mainExpected;
    };
    for (const Case c : {Case{true, 0, true}, Case{true, 1, false}, Case{false, 0, false}}) {
        editor().npp = FakeNpp{c.answers, c.current, 0};
        editor().mainView.reset("m\n\nM\n");
        editor().secondView.reset("s\n\nS\n");
        runCommand();
        FakeView& active = c.mainExpected ? editor().mainView : editor().secondView;
        FakeView& other = c.mainExpected ? editor().secondView : editor().mainView;
        const std::string original = c.mainExpected ? "m\n\nM\n" : "s\n\nS\n";
        EXPECT_EQ(active.document, original + reportFor(original));
        EXPECT_EQ(active.caret, active.document.size());
        EXPECT_TRUE(other.log.empty());
        EXPECT_EQ(editor().npp.queries, 1);
    }
}

// Each byte value 0 to 255 inside an entry, in both lists.
std::string everyByteValue() {
    std::string list;
    for (int byte = 0; byte < 256; ++byte) {
        if (byte != '\n' && byte != '\r') list += std::string("<") + static_cast<char>(byte) + ">\n";
    }
    return list + "\n" + list;
}

// Counts past 99 and past 9,999.
std::string manyCopies() {
    std::string document;
    for (int i = 0; i < 12000; ++i) document += i % 2 == 0 ? "copy\n" : "COPY\r\n";
    document += "\n";
    for (int i = 0; i < 150; ++i) document += "Copy\n";
    return document;
}

// Over documents of every shape: the report equals the engine's, empty lines
// are never fetched, nothing after List 2 is read, and every group is one
// append of exactly its bytes.
TEST(PairsiftCommand, DocumentsOfEveryShape) {
    const std::string documents[] = {
        "",
        "\r\n",
        "only\none\nblock",
        "a\n\n\n \t\nb\n\nthird\nblock\n",
        "x\r\rX\r\r\rY\r",
        std::string("n\0l\r\n\0\0\n\nN\0L\n", 15),
        "\xC3\x89mile\n\xFF\n\n\xC3\xA9mile\n\xFF\n",
        "no final line end\n\nat all",
        "ends with one line end\n\nsecond\n",
        std::string(20000, '\0'),
        everyByteValue(),
        manyCopies(),
    };
    editor().npp = FakeNpp{};
    for (const std::string& document : documents) {
        SCOPED_TRACE(document);
        editor().mainView.reset(document);
        runCommand();
        FakeView& view = editor().mainView;
        EXPECT_EQ(view.document, document + reportFor(document));
        EXPECT_EQ(check::reportProblems(document, view.document.substr(document.size())), "");
        EXPECT_EQ(view.caret, view.document.size());
        // Room for the document and the report, and a 32nd more; the report
        // is one undo step.
        EXPECT_EQ(view.allocated, view.document.size() + view.document.size() / 32);
        EXPECT_EQ(view.undoSteps, std::vector<std::string>{view.document.substr(document.size())});

        DocumentLines lines(document);
        std::uint64_t cursor = 0;
        const auto source = [&lines](std::uint64_t line, std::string& buffer) { lines(line, buffer); };
        const LineList list1 = readListBlock(source, cursor, lines.lineCount());
        const LineList list2 = readListBlock(source, cursor, lines.lineCount());
        const ListComparison result = compareLists(list1, list2);
        std::size_t appends = 0;
        std::size_t carets = 0;
        for (std::size_t i = 0; i < view.log.size(); ++i) {
            const LoggedMessage& m = view.log[i];
            if (m.id == SCI_GETLINE) {
                ASSERT_GT(i, 0U);
                EXPECT_EQ(view.log[i - 1].id, static_cast<UINT>(SCI_LINELENGTH));
                EXPECT_FALSE(lines.line(m.wParam).empty()) << "GETLINE for an empty line";
            }
            if (m.id == SCI_LINELENGTH) {
                EXPECT_LE(m.wParam, cursor) << "read past the end of List 2";
            }
            appends += m.id == SCI_APPENDTEXT ? 1 : 0;
            carets += m.id == SCI_SETSEL ? 1 : 0;
        }
        const std::size_t groups = (result.common.empty() ? 0 : 1) + (result.onlyInList1.empty() ? 0 : 1) +
                                   (result.onlyInList2.empty() ? 0 : 1);
        EXPECT_EQ(appends, 3 + groups);
        EXPECT_EQ(carets, 6U);
        for (const std::string& picture : pictureOf(view.log)) {
            EXPECT_EQ(picture.find('?'), std::string::npos) << picture;
        }
    }
}

TEST(PairsiftCommand, TwoRunsInARow) {
    editor().npp = FakeNpp{};
    editor().mainView.reset(example);
    runCommand();
    runCommand();
    const std::string report = reportFor(example);
    EXPECT_EQ(editor().mainView.document, example + report + report);
    EXPECT_EQ(editor().mainView.caret, editor().mainView.document.size());
    // Two undo steps, one a run.
    EXPECT_EQ(editor().mainView.undoSteps, (std::vector<std::string>{report, report}));
}

// Faults of the editor's answers: the command returns, the host goes on.
TEST(PairsiftCommand, ImpossibleLineLengthsAndCounts) {
    editor().npp = FakeNpp{};
    FakeView& view = editor().mainView;

    // Far beyond memory: allocation fails before any SCI_GETLINE for it, and
    // the report of an earlier run stays as it was.
    view.reset(example);
    runCommand();
    const std::string afterFirstRun = view.document;
    view.log.clear();
    // (On 32-bit Windows the widest length there is: 2 GiB, past what a
    // 32-bit process can allocate next to itself.)
    view.forcedLineLength[1] = sizeof(LRESULT) == 8 ? static_cast<LRESULT>(std::int64_t{1} << 50) : LRESULT{0x7FFFFFFF};
    runCommand();
    EXPECT_EQ(view.document, afterFirstRun);
    EXPECT_FALSE(view.log.empty());
    EXPECT_EQ(routesOf(view.log).substr(2), std::string(view.log.size() - 2, 'd')) << "failed on the direct route";
    for (const LoggedMessage& m : view.log) {
        EXPECT_FALSE(m.id == SCI_GETLINE && m.wParam == 1);
        EXPECT_NE(m.id, static_cast<UINT>(SCI_APPENDTEXT));
    }

    // Past what a signed 32-bit length holds: still never a short buffer.
    if constexpr (sizeof(LRESULT) == 8) {
        view.reset(example);
        view.forcedLineLength[0] = static_cast<LRESULT>(std::int64_t{0x1FFFFFFFF} << 20);
        runCommand();
        EXPECT_EQ(view.document, example);
    }

    // Zero and negative lengths read as empty lines, without SCI_GETLINE.
    view.reset(example);
    view.forcedLineLength[0] = 0;
    view.forcedLineLength[1] = -7;
    runCommand();
    for (const LoggedMessage& m : view.log) {
        EXPECT_FALSE(m.id == SCI_GETLINE && m.wParam < 2);
    }
    EXPECT_EQ(view.document, example + reportFor("\n\napple\r\n\r\npear\r\nfig"));

    // No lines, or a nonsense negative count: a report of empty sections.
    for (const LRESULT count : {LRESULT{0}, LRESULT{-3}}) {
        view.reset(example);
        view.forcedLineCount = count;
        runCommand();
        EXPECT_EQ(view.document, example + reportFor(""));
    }
}

// A run that cannot finish leaves the document as it was and says so once,
// in a box owned by the editor's window, on either route; a run that
// finishes says nothing.
TEST(PairsiftCommand, RunThatCannotFinishSaysSoOnce) {
    editor().npp = FakeNpp{};
    FakeView& view = editor().mainView;
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "messages");
        view.reset(example);
        view.givesDirectFunction = direct;
        shownMessages().clear();
        runCommand();
        EXPECT_TRUE(shownMessages().empty());

        view.reset(example);
        view.givesDirectFunction = direct;
        view.forcedLineLength[1] =
            sizeof(LRESULT) == 8 ? static_cast<LRESULT>(std::int64_t{1} << 50) : LRESULT{0x7FFFFFFF};
        runCommand();
        EXPECT_EQ(view.document, example);
        ASSERT_EQ(shownMessages().size(), 1U);
        const ShownMessage& shown = shownMessages().front();
        EXPECT_EQ(shown.owner, editor().nppWindow());
        EXPECT_EQ(shown.caption, L"Pairsift");
        EXPECT_EQ(shown.style, static_cast<UINT>(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(
            shown.text,
            L"Pairsift could not finish: not enough memory for a document of 6 lines. The document is unchanged.");
    }
    shownMessages().clear();
}

// An append that the editing component could not hold (it says so only in
// its status) ends the run there: the pieces before it stay, nothing after
// it is sent, the status is cleared and the message says the report is
// incomplete, or that the document is unchanged when the first one failed.
TEST(PairsiftCommand, AppendTheEditorCouldNotHoldEndsTheRun) {
    editor().npp = FakeNpp{};
    FakeView& view = editor().mainView;
    const std::vector<std::string> pieces = [&] {
        view.reset(example);
        runCommand();
        return appendedPieces(view.log);
    }();
    ASSERT_EQ(pieces.size(), 6U);
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct" : "messages");
        for (const int failing : {0, 3, 5}) {
            view.reset(example);
            view.givesDirectFunction = direct;
            view.appendsFailFrom = failing;
            shownMessages().clear();
            runCommand();
            std::string expected = example;
            for (int i = 0; i < failing; ++i) expected += pieces[static_cast<std::size_t>(i)];
            EXPECT_EQ(view.document, expected) << failing;
            EXPECT_EQ(view.appendsSeen, failing + 1) << "nothing is sent after the failed append";
            EXPECT_EQ(view.status, 0);
            // The status cleared, then the undo action ended, last of all.
            const std::vector<std::string> picture = pictureOf(view.log);
            ASSERT_GE(picture.size(), 3U);
            EXPECT_EQ(std::vector<std::string>(picture.end() - 3, picture.end()),
                      (std::vector<std::string>{"ST", "ST0", "UE"}));
            EXPECT_EQ(view.undoSteps.size(), failing == 0 ? 0U : 1U);
            ASSERT_EQ(shownMessages().size(), 1U);
            EXPECT_EQ(shownMessages().front().text,
                      failing == 0 ? L"Pairsift could not finish: not enough memory for a document of 6 lines. The "
                                     L"document is unchanged."
                                   : L"Pairsift could not finish: not enough memory for a document of 6 lines. The "
                                     L"report at the end of the document is incomplete.");
        }
    }
    shownMessages().clear();
}

// Before the first append: a read-only document, or a component that cannot
// make room for the whole report (a status left from an earlier failure is
// cleared first, and does not count), ends the run with nothing sent, the
// caret where it was and one message.
TEST(PairsiftCommand, NoRoomOrReadOnlyEndsTheRunBeforeItsFirstAppend) {
    editor().npp = FakeNpp{};
    FakeView& view = editor().mainView;
    struct Case {
        const char* name;
        bool readOnly;
        bool allocateFails;
        std::vector<std::string> tail;  // the log after the last line read
        const wchar_t* text;
    };
    const Case cases[] = {
        {"read-only",
         true,
         false,
         {"RO"},
         L"Pairsift could not add the report: the document is read-only. The document is unchanged."},
        {"no room",
         false,
         true,
         {"RO", "ST0", "GN", "AL", "ST", "ST0"},
         L"Pairsift could not finish: not enough memory for a document of 6 lines. The document is unchanged."},
    };
    for (const bool direct : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (direct ? ", direct" : ", messages"));
            view.reset(example);
            view.givesDirectFunction = direct;
            view.readOnly = c.readOnly;
            view.allocateFails = c.allocateFails;
            view.status = 2;
            view.caret = 3;
            shownMessages().clear();
            runCommand();
            EXPECT_EQ(view.document, example);
            EXPECT_EQ(view.appendsSeen, 0);
            EXPECT_EQ(view.caret, 3U);
            EXPECT_EQ(view.status, c.readOnly ? 2 : 0);
            const std::vector<std::string> picture = pictureOf(view.log);
            const std::size_t read = 21;  // DF DP LC and the lines' requests
            ASSERT_GE(picture.size(), read);
            EXPECT_EQ(std::vector<std::string>(picture.begin() + read, picture.end()), c.tail);
            ASSERT_EQ(shownMessages().size(), 1U);
            EXPECT_EQ(shownMessages().front().text, c.text);
        }
        // An earlier failure's status alone stops nothing.
        view.reset(example);
        view.givesDirectFunction = direct;
        view.status = 2;
        shownMessages().clear();
        runCommand();
        EXPECT_EQ(view.document, example + reportFor(example));
        EXPECT_TRUE(shownMessages().empty());
    }
    shownMessages().clear();
}

// The blocks tried in the editor's process before the room is asked for:
// twice the room (the text and its styles), twice the report (the undo
// copy) and the new lines' index. Any one refused ends the run before the
// component is asked for anything more, with the document as it was.
TEST(PairsiftCommand, RefusedTrialBlockLeavesTheDocument) {
    editor().npp = FakeNpp{};
    FakeView& view = editor().mainView;
    const std::string report = reportFor(example);
    const std::uint64_t total = example.size() + report.size();
    const auto lines = static_cast<std::uint64_t>(std::count(report.begin(), report.end(), '\n'));
    for (const std::size_t refused : {0, 1, 2, 3}) {
        SCOPED_TRACE(refused);
        view.reset(example);
        trialBlocks() = TrialBlocks{{}, refused};
        shownMessages().clear();
        runCommand();
        EXPECT_EQ(view.document, example);
        EXPECT_EQ(view.appendsSeen, 0);
        EXPECT_FALSE(view.allocated.has_value());
        EXPECT_EQ(pictureOf(view.log).back(), "GN");  // nothing after the length
        ASSERT_EQ(shownMessages().size(), 1U);
        EXPECT_EQ(shownMessages().front().text,
                  L"Pairsift could not finish: not enough memory for a document of 6 lines. The document is "
                  L"unchanged.");
        ASSERT_EQ(trialBlocks().tried.size(), refused + 1);
    }
    // Accepted, the four sizes as said.
    view.reset(example);
    trialBlocks() = TrialBlocks{};
    runCommand();
    ASSERT_EQ(trialBlocks().tried.size(), 4U);
    EXPECT_EQ(trialBlocks().tried[0], total + total / 32);
    EXPECT_EQ(trialBlocks().tried[1], total + total / 32);
    EXPECT_EQ(trialBlocks().tried[2], 2 * report.size());
    EXPECT_EQ(trialBlocks().tried[3], lines * 4 * sizeof(void*));
    trialBlocks() = TrialBlocks{};
    shownMessages().clear();
}

// The five texts, built without allocating; a buffer too small cuts them.
TEST(FailureText, EachCauseAndStateHasItsSentence) {
    using plugin::RunFailure;
    struct Case {
        plugin::RunOutcome outcome;
        const wchar_t* text;
    };
    const Case cases[] = {
        {{RunFailure::memory, 2000000, false},
         L"Pairsift could not finish: not enough memory for a document of 2000000 lines. The document is unchanged."},
        {{RunFailure::memory, 0, true},
         L"Pairsift could not finish: not enough memory for a document of 0 lines. The report at the end of the "
         L"document is incomplete."},
        {{RunFailure::tooLong, 4294967296, false},
         L"Pairsift could not finish: a list is too long to count (4294967296 lines). The document is unchanged."},
        {{RunFailure::tooLong, 7, true},
         L"Pairsift could not finish: a list is too long to count (7 lines). The report at the end of the document "
         L"is incomplete."},
        {{RunFailure::readOnly, 7, false},
         L"Pairsift could not add the report: the document is read-only. The document is unchanged."},
    };
    for (const Case& c : cases) {
        wchar_t text[256];
        plugin::failureText(c.outcome, text, 256);
        EXPECT_STREQ(text, c.text);
    }
    wchar_t small[12];
    plugin::failureText(cases[0].outcome, small, 12);
    EXPECT_STREQ(small, L"Pairsift co");
}

// After shutdown the shortcut record is gone: a process of its own under
// ctest, and in one process for all this must stay the last suite.
TEST(PluginShutdown, ReleasesTheShortcutOnce) {
    ensureSetInfo();
    int count = 0;
    FuncItem* table = plugin().getFuncsArray(&count);
    ASSERT_NE(table[0]._pShKey, nullptr);
    notify(NPPN_SHUTDOWN);
    EXPECT_EQ(table[0]._pShKey, nullptr);
    notify(NPPN_SHUTDOWN);
    EXPECT_EQ(table[0]._pShKey, nullptr);
}

}  // namespace
}  // namespace pairsift::test
