// Times the plugin's command in the fake editor on a document file, through
// the view's direct function and through window messages, next to the engine
// alone, and counts the requests per input line and per output line.
//
//   plugin_bench FILE        (run under Wine, beside NppPairsift.dll)
#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "fake_editor.hpp"
#include "host_interface.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/document_lines.hpp"

namespace {

// Every allocation of this program counted, for the most bytes the run
// held at once; each block carries its size in front of it.
std::size_t heldBytes = 0;
std::size_t peakBytes = 0;
constexpr std::size_t blockHeader = 16;

void* countedAllocation(std::size_t size) {
    void* block = std::malloc(size + blockHeader);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<std::size_t*>(block) = size;
    heldBytes += size;
    peakBytes = std::max(peakBytes, heldBytes);
    return static_cast<char*>(block) + blockHeader;
}

void countedRelease(void* memory) noexcept {
    if (memory != nullptr) {
        void* const block = static_cast<char*>(memory) - blockHeader;
        heldBytes -= *static_cast<std::size_t*>(block);
        std::free(block);
    }
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <std::size_t n>
double median(std::array<double, n> times) {
    std::sort(times.begin(), times.end());
    return times[n / 2];
}

// The plugin's own run, as pairsiftCommand makes it (every line copied out
// of the editor, the report sent away piece by piece), with the most bytes
// it held at once.
struct DiscardingWriter {
    static constexpr bool takesGroupsWhole = true;
    std::size_t bytes = 0;
    void appendText(std::string_view text) { bytes += text.size() + 2; }
    void appendLines(const pairsift::LineList& lines) { bytes += lines.byteSize() + 2 * lines.size(); }
};

std::size_t peakOfRun(const std::string& document) {
    pairsift::DocumentLines lines(document);
    const auto source = [&lines](std::uint64_t line, std::string& buffer) { buffer.assign(lines.line(line)); };
    DiscardingWriter writer;
    const std::size_t before = heldBytes;
    peakBytes = heldBytes;
    pairsift::runComparison(source, lines.lineCount(), writer);
    return peakBytes - before;
}

}  // namespace

void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
void operator delete(void* memory) noexcept {
    countedRelease(memory);
}
void operator delete[](void* memory) noexcept {
    countedRelease(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    countedRelease(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    countedRelease(memory);
}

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
    // The engine alone, then the command on each route over a fresh copy of
    // the document, all in this one process.
    // Each figure is the median of three rounds, the rounds of the three
    // interleaved, so that a burst of load on the machine hits them alike.
    std::string report;
    const auto timeEngine = [&] {
        const Clock::time_point started = Clock::now();
        report = pairsift::reportFor(document);
        return secondsSince(started);
    };

    const auto timeCommand = [&](bool direct) {
        editor.mainView.reset(document);
        editor.mainView.givesDirectFunction = direct;
        editor.mainView.keepsLog = false;
        const Clock::time_point started = Clock::now();
        table[0]._pFunc();
        return secondsSince(started);
    };
    // What the editor side costs: the same line reads, through the direct
    // function, with no plugin around them.
    editor.mainView.reset(document);
    editor.mainView.keepsLog = false;
    const auto direct = reinterpret_cast<SciFnDirect>(SendMessageW(editor.mainWindow(), SCI_GETDIRECTFUNCTION, 0, 0));
    const auto pointer = static_cast<sptr_t>(SendMessageW(editor.mainWindow(), SCI_GETDIRECTPOINTER, 0, 0));
    const Clock::time_point readsStarted = Clock::now();
    std::string buffer;
    const auto lines = static_cast<uptr_t>(direct(pointer, SCI_GETLINECOUNT, 0, 0));
    for (uptr_t line = 0; line < lines; ++line) {
        buffer.resize(static_cast<std::size_t>(direct(pointer, SCI_LINELENGTH, line, 0)));
        direct(pointer, SCI_GETLINE, line, reinterpret_cast<sptr_t>(buffer.data()));
    }
    const double readsAlone = secondsSince(readsStarted);

    constexpr int rounds = 3;
    std::array<double, rounds> engineTimes{};
    std::array<double, rounds> directTimes{};
    std::array<double, rounds> messageTimes{};
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        engineTimes[round] = timeEngine();
        messageTimes[round] = timeCommand(false);
        same = same && editor.mainView.document == document + report;
        directTimes[round] = timeCommand(true);
        same = same && editor.mainView.document == document + report;
    }
    const double engine = median(engineTimes);
    const double throughDirect = median(directTimes);
    const double throughMessages = median(messageTimes);

    const auto messages = [&editor](UINT id) { return editor.mainView.counts[id - 2000]; };

    const auto inputLines = static_cast<double>(pairsift::countLines(document));
    const auto peak = static_cast<double>(peakOfRun(document));
    const auto outputLines = static_cast<double>(pairsift::countLines(report) - 1);
    std::printf("plugin in the fake editor, report %s on both routes\n",
                same ? "identical to the engine's" : "DIFFERENT FROM THE ENGINE'S");
    std::printf("  engine alone                    %8.3f s  (median of %d rounds each)\n", engine, rounds);
    std::printf("  command through direct calls    %8.3f s  %6.2f x the engine\n", throughDirect,
                throughDirect / engine);
    std::printf("  the same line reads alone       %8.3f s  (the fake editor's share of the direct run)\n", readsAlone);
    std::printf("  command through window messages %8.3f s  %6.2f x the engine\n", throughMessages,
                throughMessages / engine);
    std::printf("  most memory the run held at once %8.1f MB: %.1f bytes a line besides its text (%.1f bytes)\n",
                peak / 1e6, (peak - static_cast<double>(document.size())) / inputLines,
                static_cast<double>(document.size()) / inputLines);
    std::printf("  requests of the direct run:\n");
    std::printf("  input lines %.0f, output lines %.0f\n", inputLines, outputLines);
    const std::pair<UINT, const char*> kinds[] = {{SCI_GETDIRECTFUNCTION, "SCI_GETDIRECTFUNCTION"},
                                                  {SCI_GETDIRECTPOINTER, "SCI_GETDIRECTPOINTER"},
                                                  {SCI_GETLINECOUNT, "SCI_GETLINECOUNT"},
                                                  {SCI_LINELENGTH, "SCI_LINELENGTH"},
                                                  {SCI_GETLINE, "SCI_GETLINE"},
                                                  {SCI_APPENDTEXT, "SCI_APPENDTEXT"},
                                                  {SCI_SETSEL, "SCI_SETSEL"}};
    for (const auto& [id, name] : kinds) {
        std::printf("  %-21s %9zu  %.4f per input line  %.6f per output line\n", name,
                    static_cast<std::size_t>(messages(id)), static_cast<double>(messages(id)) / inputLines,
                    static_cast<double>(messages(id)) / outputLines);
    }
    return same ? 0 : 1;
}
