// Google Benchmark figures for the engine's stages on 2 x N short entries.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "pairsift/case_folding.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/report_layout.hpp"

namespace {

using namespace pairsift;

// Two lists of n mixed-case entries of 8 to 16 bytes over 0.6 n keys.
std::string makeDocument(std::size_t n) {
    // The fixed seed gives the same text in every run, so figures from different runs can be
    // compared.
    std::mt19937_64 random(1);
    std::vector<std::string> keys(n * 6 / 10);
    for (std::string& key : keys) {
        key.resize(8 + random() % 9);
        for (char& byte : key) byte = static_cast<char>('a' + random() % 26);
    }
    std::string document;
    for (int list = 0; list < 2; ++list) {
        for (std::size_t i = 0; i < n; ++i) {
            // For n = 100,000 there are 60,000 keys. The first list draws from indexes 0 to 41,999
            // and the second from 18,000 to 59,999, so the 24,000 keys in the overlap can turn up
            // in both. An n below 4 would make the modulus zero.
            std::string line = keys[(random() % (keys.size() * 7 / 10)) + (list == 0 ? 0 : keys.size() * 3 / 10)];
            for (char& byte : line) {
                // Keys hold only a to z, where taking 32 off gives the capital: 97 for 'a' becomes
                // 65 for 'A'.
                if (random() % 2 == 0) byte = static_cast<char>(byte - 32);
            }
            document += line;
            document += '\n';
        }
        document += '\n';
    }
    return document;
}

// Both texts are built on the first call and kept, so callers fetch theirs before the timed loop.
// Every n other than 100,000 gets the million-entry text; a further size needs its own string
// here, or the counts given to setLines no longer match.
const std::string& document(std::size_t n) {
    static std::string small = makeDocument(100'000);
    static std::string large = makeDocument(1'000'000);
    return n == 100'000 ? small : large;
}

// `lines` is the work of one iteration. Called after the timed loop, when the iteration count is
// final.
void setLines(benchmark::State& state, std::size_t lines) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
}

void blockReader(benchmark::State& state) {
    const std::string& text = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(readDocumentLists(text));
    }
    setLines(state, 2 * static_cast<std::size_t>(state.range(0)));
}

// The plugin's way: each line copied into the reader's buffer, as the
// editor's SCI_GETLINE does, and from there into the list.
void blockReaderCopying(benchmark::State& state) {
    const std::string& text = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Built inside the loop, so its setup counts in the figure. One cursor serves both reads,
        // which therefore have to stay in this order.
        DocumentLines lines(text);
        const auto source = [&lines](std::uint64_t line, std::string& buffer) { lines(line, buffer); };
        std::uint64_t cursor = 0;
        DocumentLists lists;
        lists.list1 = readListBlock(source, cursor, lines.lineCount());
        lists.list2 = readListBlock(source, cursor, lines.lineCount());
        benchmark::DoNotOptimize(lists);
    }
    setLines(state, 2 * static_cast<std::size_t>(state.range(0)));
}

// Runs `stage` over both lists of the document of the state's size.
template <typename Stage>
void overLists(benchmark::State& state, Stage stage) {
    // Read before the loop, so the figure covers the stage alone.
    const DocumentLists lists = readDocumentLists(document(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(stage(lists));
    }
    setLines(state, lists.list1.size() + lists.list2.size());
}

void tally(benchmark::State& state) {
    overLists(state, [](const DocumentLists& lists) {
        return tallyLists(lists.list1, lists.list2, HashKey{1, 2, nullptr});
    });
}

// Keys that all collide, as a flood aimed at the table would make them: the
// probe bound sends the tally to sorting. Next to `tally` on the same lists.
std::uint64_t collidingHash(std::string_view) {
    return 0x8000000000000000ULL;
}

void tallyFlooded(benchmark::State& state) {
    overLists(state, [](const DocumentLists& lists) {
        // The lists and the first two key values are those of `tally`, so the two figures differ
        // by the hash function alone.
        return tallyLists(lists.list1, lists.list2, HashKey{1, 2, &collidingHash});
    });
}

void sortDistinctKeys(benchmark::State& state) {
    const DocumentLists lists = readDocumentLists(document(static_cast<std::size_t>(state.range(0))));
    LineList distinct;
    // The tally runs once, untimed, to merge repeated entries. The rate below therefore counts
    // distinct keys, not input lines.
    for (const TallyEntry& entry : tallyLists(lists.list1, lists.list2)) distinct.push_back(entry.display);
    for (auto _ : state) {
        benchmark::DoNotOptimize(sortedNoCase(distinct));
    }
    setLines(state, distinct.size());
}

void compare(benchmark::State& state) {
    overLists(state, [](const DocumentLists& lists) { return compareLists(lists.list1, lists.list2); });
}

void layout(benchmark::State& state) {
    std::string out;
    std::int32_t count = 0;
    for (auto _ : state) {
        out.clear();
        // The numbers change with each iteration, so no single constant case is measured: count
        // 149 gives 149 and 3. Clearing `out` keeps its capacity, which leaves allocation out of
        // the later iterations.
        appendCommonEntry(out, count % 150, count % 7 + 1, "someone@example.org");
        ++count;
        benchmark::DoNotOptimize(out.data());
    }
    setLines(state, 1);
}

void wholeRun(benchmark::State& state) {
    const std::string& text = document(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(reportFor(text));
    }
    setLines(state, 2 * static_cast<std::size_t>(state.range(0)));
}

}  // namespace

// The arguments have to be sizes that document() knows; `layout` takes none because it reads no
// document.
BENCHMARK(blockReader)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(blockReaderCopying)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(tally)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(tallyFlooded)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(sortDistinctKeys)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(compare)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(layout);
BENCHMARK(wholeRun)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
