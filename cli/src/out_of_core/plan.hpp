// What a run out of core may spend, worked out once before it starts: its
// workers, each partition's budget, the files it may hold open, its
// buffers. Every stage reads its sizes from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pairsift/document_lines.hpp"

namespace pairsift::cli {

// How much of the input's start the estimates go by.
inline constexpr std::size_t sampleSize = lineSampleSize;
// A partition is cut again at most this many times; a piece that cutting
// cannot shrink (one key repeated) is tallied a block at a time.
inline constexpr int maxDepth = 3;

// What comparing `lines` lines of `bytes` bytes in memory takes: the text,
// its list, its tally and the sorted entries.
[[nodiscard]] std::uint64_t needOf(std::uint64_t bytes, std::uint64_t lines) noexcept;

// About the most input bytes an in-memory run can compare within `budget`,
// judged by the line length of `sample`, a piece of the input's start.
[[nodiscard]] std::uint64_t bytesInMemory(std::uint64_t budget, std::string_view sample) noexcept;

// What comparing `bytes` bytes in memory takes, by the line length of
// `sample`.
[[nodiscard]] std::uint64_t needOfText(std::uint64_t bytes, std::string_view sample) noexcept;

struct Plan {
    std::uint64_t budget = 0;
    unsigned workers = 1;
    std::uint64_t partBudget = 0;  // what one partition may need, compared in memory
    std::size_t freeFiles = 0;     // files the run may open beside those spared
    unsigned maxPartitions = 2;    // partition files open at once
    std::uint64_t sampleBytes = 0;
    std::uint64_t pieceSize = 0;   // the input's bytes a worker splits at a time
    std::size_t writeBuffer = 0;   // each temporary file's
    std::size_t copyBuffer = 0;    // the output's
    unsigned firstPartitions = 1;  // of the first cut

    // Partitions enough for `need` bytes each to fit, within the open files.
    [[nodiscard]] unsigned partitionsFor(std::uint64_t need) const noexcept;
    [[nodiscard]] bool fits(std::uint64_t bytes, std::uint64_t lines) const noexcept {
        return needOf(bytes, lines) <= partBudget;
    }
    // The buffer of each of `readers` run readers: together a quarter of
    // the budget.
    [[nodiscard]] std::size_t readerBuffer(std::size_t readers) const noexcept;
    // The merge ranges: more than workers, so that an uneven one holds up
    // no one.
    [[nodiscard]] std::size_t mergeRanges() const noexcept { return workers > 1 ? 4 * std::size_t{workers} : 1; }
};

// The plan for `bytes` of input within `budget`, `workers` asked for (the
// engine's useful number at most), `openFiles` allowed at once.
[[nodiscard]] Plan planFor(std::uint64_t budget, std::uint64_t bytes, unsigned workers, std::size_t openFiles) noexcept;

}  // namespace pairsift::cli
