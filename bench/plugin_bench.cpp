// Times the plugin's command in the fake editor on a document file and counts
// the editor messages it sends, per input line and per output line.
//
//   plugin_bench FILE        (run under Wine, beside NppPairsift.dll)
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fake_editor.hpp"
#include "host_interface.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/report_writer.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: plugin_bench FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    HMODULE module = LoadLibraryW(L"NppPairsift.dll");
    if (module == nullptr) {
        std::fputs("plugin_bench: cannot load NppPairsift.dll\n", stderr);
        return 2;
    }
    const auto setInfo =
        reinterpret_cast<void (*)(NppData)>(reinterpret_cast<void*>(GetProcAddress(module, "setInfo")));
    const auto getFuncsArray =
        reinterpret_cast<FuncItem* (*)(int*)>(reinterpret_cast<void*>(GetProcAddress(module, "getFuncsArray")));
    pairsift::test::FakeEditor editor;
    setInfo(NppData{editor.nppWindow(), editor.mainWindow(), editor.secondWindow()});
    int count = 0;
    FuncItem* table = getFuncsArray(&count);
    editor.mainView.reset(document);
    // First the same reads sent without the plugin: what the messages cost
    // alone (this also grows the fake view's log, so neither run pays for it).
    const Clock::time_point readsStarted = Clock::now();
    std::string buffer;
    const auto lines = static_cast<WPARAM>(SendMessageW(editor.mainWindow(), SCI_GETLINECOUNT, 0, 0));
    for (WPARAM line = 0; line < lines; ++line) {
        const LRESULT length = SendMessageW(editor.mainWindow(), SCI_LINELENGTH, line, 0);
        buffer.resize(static_cast<std::size_t>(length));
        SendMessageW(editor.mainWindow(), SCI_GETLINE, line, reinterpret_cast<LPARAM>(buffer.data()));
    }
    const double readsAlone = secondsSince(readsStarted);
    editor.mainView.reset(document);

    const Clock::time_point started = Clock::now();
    table[0]._pFunc();
    const double command = secondsSince(started);

    const Clock::time_point engineStarted = Clock::now();
    const std::string report = pairsift::reportFor(document);
    const double engine = secondsSince(engineStarted);

    std::map<UINT, std::size_t> messages;
    for (const pairsift::test::LoggedMessage& m : editor.mainView.log) {
        ++messages[m.id];
    }

    const bool same = editor.mainView.document == document + report;

    const auto inputLines = static_cast<double>(pairsift::countLines(document));
    const auto outputLines = static_cast<double>(pairsift::countLines(report) - 1);
    std::printf("plugin command: %.3f s in the fake editor (engine alone in the same process: %.3f s), report %s\n",
                command, engine, same ? "identical to the engine's" : "DIFFERENT FROM THE ENGINE'S");
    std::printf("  the same line reads without the plugin: %.3f s; command minus reads minus engine: %.3f s\n",
                readsAlone, command - readsAlone - engine);
    std::printf("  input lines %.0f, output lines %.0f\n", inputLines, outputLines);
    const std::pair<UINT, const char*> kinds[] = {{SCI_GETLINECOUNT, "SCI_GETLINECOUNT"},
                                                  {SCI_LINELENGTH, "SCI_LINELENGTH"},
                                                  {SCI_GETLINE, "SCI_GETLINE"},
                                                  {SCI_APPENDTEXT, "SCI_APPENDTEXT"},
                                                  {SCI_SETSEL, "SCI_SETSEL"}};
    for (const auto& [id, name] : kinds) {
        std::printf("  %-17s %9zu  %.4f per input line  %.6f per output line\n", name, messages[id],
                    static_cast<double>(messages[id]) / inputLines, static_cast<double>(messages[id]) / outputLines);
    }
    return same ? 0 : 1;
}
