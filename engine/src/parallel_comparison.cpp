// The comparison over worker threads: partition by hash, tally, sample-sort
// the distinct keys by their leading bytes, lay out, join.
#include "pairsift/parallel_comparison.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "folded_order.hpp"
#include "grouped_layout.hpp"
#include "key_table.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/list_block_reader.hpp"

namespace pairsift {
namespace {

// A line of one partition: its index, and the high half of its hash, which
// is all the table reads, so that no line is hashed twice.
struct LineRef {
    std::uint32_t index;
    std::uint32_t hashHigh;
};
using Indices = std::vector<LineRef, LargeAllocator<LineRef>>;

// Fewer lines than this per worker gain nothing from one more thread.
constexpr std::size_t linesPerWorker = 32768;
// Past eight the serial reading and writing dominate (measured on 15 cores:
// 0.19 s with 8, 0.21 s with 15 on 2 x 1M lines), and each worker costs memory.
constexpr unsigned maxWorkers = 8;

// Runs task(0) to task(count - 1), each on a thread of its own, task(0) on
// the calling one; a thread that cannot be started leaves its task to the
// calling thread. Returns once all are done, rethrowing the first failure.
template <typename Task>
void runTasks(unsigned count, const Task& task) {
    std::vector<std::exception_ptr> failures(count);
    const auto guarded = [&](unsigned which) {
        try {
            task(which);
        } catch (...) {
            failures[which] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    threads.reserve(count);
    leftOver.reserve(count);
    for (unsigned which = 1; which < count; ++which) {
        try {
            threads.emplace_back(guarded, which);
        } catch (...) {
            leftOver.push_back(which);
        }
    }
    guarded(0);
    for (const unsigned which : leftOver) {
        guarded(which);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

// [begin, end) of part `which` of `count` equal parts of `size`.
struct Slice {
    std::size_t begin;
    std::size_t end;
};
Slice sliceOf(std::size_t size, unsigned count, unsigned which) {
    return {size * which / count, size * (which + 1) / count};
}

// Which worker's key a hash is: its low half, which the table does not use
// for its slots, spread over the workers.
unsigned partitionOf(std::uint64_t hash, unsigned workers) noexcept {
    return static_cast<unsigned>(((hash & 0xFFFFFFFFU) * workers) >> 32);
}

template <typename Hash>
bool compareInParallel(const LineList& list1, const LineList& list2, unsigned workers, const Hash& hashOf,
                       ReportPieces& pieces) {
    const std::size_t size1 = list1.size();
    const std::size_t lines = size1 + list2.size();
    const auto textOf = [&](std::size_t i) { return i < size1 ? list1[i] : list2[i - size1]; };

    // 1. Each worker hashes one slice of the lines and sorts their indices
    //    by the partition they belong to, keeping document order.
    std::vector<std::vector<Indices>> byChunk(workers, std::vector<Indices>(workers));
    runTasks(workers, [&](unsigned chunk) {
        const Slice slice = sliceOf(lines, workers, chunk);
        std::vector<Indices>& parts = byChunk[chunk];
        for (Indices& part : parts) {
            part.reserve((slice.end - slice.begin) / workers * 5 / 4 + 16);
        }
        for (std::size_t i = slice.begin; i < slice.end; ++i) {
            const std::uint64_t hash = hashOf(textOf(i));
            parts[partitionOf(hash, workers)].push_back(
                LineRef{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(hash >> 32)});
        }
    });

    // 2. Each worker tallies its partition, chunk after chunk: in document
    //    order, List 1 before List 2, as the single-threaded tally does.
    std::vector<TallyEntries> entries(workers);
    std::vector<char> flooded(workers, 0);
    runTasks(workers, [&](unsigned part) {
        std::size_t count = 0;
        for (unsigned chunk = 0; chunk < workers; ++chunk) {
            count += byChunk[chunk][part].size();
        }
        TallyEntries& mine = entries[part];
        mine.reserve(count);
        detail::KeyTable table(mine, count);
        for (unsigned chunk = 0; chunk < workers && flooded[part] == 0; ++chunk) {
            Indices& walk = byChunk[chunk][part];
            const bool done = detail::tallyWalk(
                table, mine, walk.size(), [&](std::size_t j) { return textOf(walk[j].index); },
                [&](std::size_t j) { return walk[j].index < size1 ? &TallyEntry::count1 : &TallyEntry::count2; },
                [&](std::size_t j) { return std::uint64_t{walk[j].hashHigh} << 32; });
            flooded[part] = done ? 0 : 1;
            walk = Indices();
        }
    });
    byChunk.clear();
    if (std::find(flooded.begin(), flooded.end(), 1) != flooded.end()) {
        return false;
    }

    // An entry's sort index: its partition in the high bits.
    unsigned partBits = 0;
    while ((1U << partBits) < workers) {
        ++partBits;
    }
    const unsigned shift = 32 - partBits;
    for (const TallyEntries& mine : entries) {
        if (mine.size() >= (std::size_t{1} << shift)) {
            return false;
        }
    }
    const auto entryOf = [&](std::uint32_t index) -> const TallyEntry& {
        return entries[index >> shift][index & ((std::uint32_t{1} << shift) - 1)];
    };
    const auto displayOf = [&](std::uint32_t index) { return entryOf(index).display; };

    // 3. Ranges of leading folded bytes, one per worker, cut at quantiles of
    //    a sample; equal leading bytes always fall in one range.
    std::vector<std::uint64_t> splitters;
    {
        std::vector<std::uint64_t> sample;
        for (const TallyEntries& mine : entries) {
            const std::size_t step = std::max<std::size_t>(1, mine.size() / 64);
            for (std::size_t i = 0; i < mine.size(); i += step) {
                sample.push_back(detail::foldedWordAt(mine[i].display, 0));
            }
        }
        std::sort(sample.begin(), sample.end());
        for (unsigned cut = 1; cut < workers && !sample.empty(); ++cut) {
            const std::uint64_t splitter = sample[sample.size() * cut / workers];
            if (splitters.empty() || splitters.back() < splitter) {
                splitters.push_back(splitter);
            }
        }
    }
    const std::size_t ranges = splitters.size() + 1;
    const auto rangeOf = [&](std::uint64_t prefix) {
        return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), prefix) -
                                        splitters.begin());
    };

    // Counted first, then scattered into one array, each range contiguous.
    std::vector<std::vector<std::size_t>> counts(workers, std::vector<std::size_t>(ranges, 0));
    runTasks(workers, [&](unsigned part) {
        for (const TallyEntry& entry : entries[part]) {
            ++counts[part][rangeOf(detail::foldedWordAt(entry.display, 0))];
        }
    });
    std::vector<std::size_t> rangeStart(ranges + 1, 0);
    std::vector<std::vector<std::size_t>> at(workers, std::vector<std::size_t>(ranges, 0));
    {
        std::size_t offset = 0;
        for (std::size_t range = 0; range < ranges; ++range) {
            rangeStart[range] = offset;
            for (unsigned part = 0; part < workers; ++part) {
                at[part][range] = offset;
                offset += counts[part][range];
            }
        }
        rangeStart[ranges] = offset;
    }
    detail::SortKeys keys(rangeStart[ranges]);
    runTasks(workers, [&](unsigned part) {
        const TallyEntries& mine = entries[part];
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const auto index = static_cast<std::uint32_t>((std::size_t{part} << shift) | i);
            const detail::SortKey key = detail::sortKeyOf(mine[i].display, index);
            keys[at[part][rangeOf(key.prefix)]++] = key;
        }
    });

    // 4. Each range sorted and laid out by one worker, then joined in order.
    pieces.resize(ranges);
    runTasks(static_cast<unsigned>(ranges), [&](unsigned range) {
        const auto first = keys.begin() + static_cast<std::ptrdiff_t>(rangeStart[range]);
        const auto last = keys.begin() + static_cast<std::ptrdiff_t>(rangeStart[range + 1]);
        detail::sortNoCase(first, last, displayOf);
        pieces[range] = detail::layOutGroups(
            static_cast<std::size_t>(last - first),
            [&](std::size_t i) -> const TallyEntry& { return entryOf(first[static_cast<std::ptrdiff_t>(i)].index); });
    });
    keys = detail::SortKeys();

    return true;
}

// The first line start at or after `at`: just past an LF, or past a CR that
// no LF follows.
std::size_t lineStartFrom(std::string_view text, std::size_t at) noexcept {
    for (; at > 0 && at < text.size(); ++at) {
        const char before = text[at - 1];
        if (before == '\n' || (before == '\r' && text[at] != '\n')) {
            break;
        }
    }
    return std::min(at, text.size());
}

// What one worker finds in its slice: the non-blank lines, trimmed, and
// where blank lines cut them (the index of the line after the cut), the
// first three cuts only: by then List 2 has ended wherever the slice lies.
struct SliceLines {
    LineList lines;
    std::vector<std::size_t> cuts;
};

}  // namespace

DocumentLists readListsInParallel(std::string_view text, unsigned workers) {
    workers =
        std::max(1U, std::min({workers, maxWorkers, static_cast<unsigned>(std::min<std::size_t>(text.size(), 64))}));
    std::vector<std::size_t> starts(workers + 1, text.size());
    starts[0] = 0;
    for (unsigned slice = 1; slice < workers; ++slice) {
        starts[slice] = lineStartFrom(text, std::max(starts[slice - 1], text.size() * slice / workers));
    }
    std::vector<SliceLines> found(workers);
    runTasks(workers, [&](unsigned slice) {
        SliceLines& mine = found[slice];
        const std::size_t end = starts[slice + 1];
        mine.lines.reserve(end - starts[slice] + 1, 0);
        for (std::size_t at = starts[slice]; at < end && mine.cuts.size() < 3;) {
            const std::size_t next = nextLineStart(text, at);
            const std::string_view line = text.substr(at, next - at);
            const std::size_t length = trimmedLength(line);
            if (length == 0) {
                if (mine.cuts.empty() || mine.cuts.back() != mine.lines.size()) {
                    mine.cuts.push_back(mine.lines.size());
                }
            } else {
                mine.lines.push_back_borrowed(line.substr(0, length));
            }
            at = next;
        }
    });

    // The lines as one sequence, cut where any slice was: List 1 runs from
    // the first line to the first cut after it, List 2 to the next.
    DocumentLists lists;
    std::size_t total = 0;
    for (const SliceLines& mine : found) {
        total += mine.lines.size();
    }
    lists.list1.reserve(total, 0);  // untouched room costs no memory
    lists.list2.reserve(total, 0);
    LineList* filling = &lists.list1;
    bool started = false;
    for (SliceLines& mine : found) {
        std::size_t nextCut = 0;
        for (std::size_t i = 0; i <= mine.lines.size() && filling != nullptr; ++i) {
            while (nextCut < mine.cuts.size() && mine.cuts[nextCut] == i) {
                ++nextCut;
                if (started && filling == &lists.list1) {
                    filling = &lists.list2;
                    started = false;
                } else if (started) {
                    filling = nullptr;
                }
            }
            if (i < mine.lines.size() && filling != nullptr) {
                filling->push_back_borrowed(mine.lines[i]);
                started = true;
            }
        }
        mine.lines = LineList();
        if (filling == nullptr) {
            break;
        }
    }
    return lists;
}

ReportPieces compareListsInPieces(const LineList& list1, const LineList& list2, unsigned workers) {
    return compareListsInPieces(list1, list2, workers, randomHashKey());
}

ReportPieces compareListsInPieces(const LineList& list1, const LineList& list2, unsigned workers, const HashKey& key) {
    const std::size_t lines = list1.size() + list2.size();
    const auto helpful = static_cast<unsigned>(std::min<std::size_t>(lines / linesPerWorker, maxWorkers));
    workers = std::min(workers, helpful);
    ReportPieces pieces;
    if (workers > 1 && lines < std::numeric_limits<std::uint32_t>::max()) {
        const bool done =
            key.replacement != nullptr
                ? compareInParallel(list1, list2, workers, detail::ReplacedHash{key.replacement}, pieces)
                : compareInParallel(list1, list2, workers, detail::KeyedHash{key.secret0, key.secret1}, pieces);
        if (done) {
            return pieces;
        }
        // Keys that flooded a table (or a partition too large to index)
        // take the single-threaded way, which finishes by sorting.
        pieces.clear();
    }
    pieces.push_back(compareLists(list1, list2, key));
    return pieces;
}

ListComparison compareListsInParallel(const LineList& list1, const LineList& list2, unsigned workers) {
    return compareListsInParallel(list1, list2, workers, randomHashKey());
}

ListComparison compareListsInParallel(const LineList& list1, const LineList& list2, unsigned workers,
                                      const HashKey& key) {
    ReportPieces pieces = compareListsInPieces(list1, list2, workers, key);
    if (pieces.size() == 1) {
        ListComparison only = std::move(pieces.front());
        return only;
    }
    const auto join = [&pieces](LineList ListComparison::*group) {
        std::size_t lineCount = 0;
        std::size_t byteCount = 0;
        for (const ListComparison& piece : pieces) {
            lineCount += (piece.*group).size();
            byteCount += (piece.*group).byteSize();
        }
        LineList joined;
        joined.reserve(lineCount, byteCount);
        for (ListComparison& piece : pieces) {
            for (const std::string_view line : piece.*group) {
                joined.push_back(line);
            }
            piece.*group = LineList();
        }
        return joined;
    };
    ListComparison result;
    result.common = join(&ListComparison::common);
    result.onlyInList1 = join(&ListComparison::onlyInList1);
    result.onlyInList2 = join(&ListComparison::onlyInList2);
    return result;
}

}  // namespace pairsift
