// The comparison over worker threads: cut the text into chunks and split
// their lines by hash, tally each partition, sample-sort the distinct keys
// by their leading bytes, lay out in ranges.
#include "pairsift/parallel_comparison.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "folded_order.hpp"
#include "grouped_layout.hpp"
#include "key_table.hpp"
#include "pairsift/block_cut.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/growing_array.hpp"
#include "pairsift/hash_key.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/text_comparison.hpp"
#include "pairsift/worker_tasks.hpp"

namespace pairsift {
namespace {

// Fewer bytes than this per worker gain nothing from one more thread.
constexpr std::size_t bytesPerWorker = std::size_t{1} << 19;
// Each worker costs a table of its own; past this the serial parts are all
// that is left.
constexpr unsigned maxWorkers = 16;
// A line of a chunk: its offset in the chunk, its trimmed length,
// and the high half of its hash (all the table reads, so that no line is
// hashed twice). Chunks stay below 4 GiB so that 32 bits hold both.
struct LineRef {
    std::uint32_t at;
    std::uint32_t length;
    std::uint32_t hashHigh;
};
constexpr std::size_t chunkLimit = std::size_t{1} << 31;

// The first line start at or after `at`.
std::size_t lineStartFrom(std::string_view text, std::size_t at, LineBreaks breaks) noexcept {
    return isLineStart(text, at, breaks) ? std::min(at, text.size()) : nextLineStart(text, at, breaks);
}

using detail::EntryCounter;

// A run of one chunk's lines: where it ends among each partition's lines of
// the chunk, and the count its lines add to (none for lines after List 2).
struct Segment {
    std::vector<std::size_t> ends;
    EntryCounter counter;
};

// A piece of a text that starts on a line start, as it was cut.
struct ChunkSource {
    std::string_view text;
    // Cut into List 1 and List 2 by blank lines; otherwise every line adds
    // to `counter`.
    bool inBlocks = false;
    LineBreaks breaks = LineBreaks::editor;
    EntryCounter counter = nullptr;
};

// What the first pass over a chunk counts: the non-blank lines of each
// partition, how far it read, and how blank lines cut the lines, with each
// partition's count at each cut.
struct ChunkCounts {
    std::vector<std::size_t> counts;
    std::size_t lineCount = 0;
    std::size_t scanned = 0;
    CutMoves moves;
    std::vector<std::vector<std::size_t>> cutEnds;
    std::array<std::size_t, CutMoves::mostCuts> cutAt{};  // where each cut's blank line starts
};

// A chunk and what its worker found in it: the counts, the list each run
// of lines belongs to, and where the second pass writes each partition's
// lines, trimmed, in document order.
struct Chunk {
    ChunkSource source;
    ChunkCounts found;
    std::vector<Segment> segments;
    std::vector<LineRef*> lines;
};

// Cuts a text into `count` chunks or more, each starting on a line start;
// only a line longer than chunkLimit makes a chunk reach 4 GiB.
void addChunks(std::vector<Chunk>& chunks, std::string_view text, unsigned count, LineBreaks breaks, bool inBlocks,
               EntryCounter counter) {
    const std::size_t pieces = std::max<std::size_t>(count, text.size() / chunkLimit + 1);
    std::size_t begin = 0;
    for (std::size_t piece = 1; piece <= pieces; ++piece) {
        const std::size_t end =
            piece == pieces ? text.size() : lineStartFrom(text, std::max(begin, text.size() * piece / pieces), breaks);
        Chunk chunk;
        chunk.source = ChunkSource{text.substr(begin, end - begin), inBlocks, breaks, counter};
        chunks.push_back(std::move(chunk));
        begin = end;
    }
}

// Finds a chunk's lines and the partition of each. The first pass counts
// them and finds the cuts; the second, over the same bytes, writes each line
// into its partition's room, so that all lines lie in one array of exactly
// their size instead of buckets that grow (fresh pages cost more than a
// second look at bytes still in the cache).
template <bool writing>
void scanChunk(Chunk& chunk, unsigned workers, const detail::LineHash& hashOf) {
    const std::string_view text = chunk.source.text;
    if constexpr (!writing) {
        chunk.found.counts.assign(workers, 0);
    }
    std::vector<LineRef*> next = chunk.lines;
    const std::size_t end = writing ? chunk.found.scanned : text.size();
    std::size_t at = 0;
    while (at < end && (writing || !chunk.found.moves.settled())) {
        const std::size_t after = nextLineStart(text, at, chunk.source.breaks);
        const std::size_t length = trimmedLength(text.substr(at, after - at));
        if (length > 0) {
            const std::uint64_t hash = hashOf(text.substr(at, length));
            const unsigned part = partitionOf(hash, workers);
            if constexpr (writing) {
                *next[part]++ =
                    LineRef{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(length), tableHalf(hash)};
            } else {
                ++chunk.found.counts[part];
                ++chunk.found.lineCount;
                chunk.found.moves.add(false);
            }
        } else if (!writing && chunk.source.inBlocks && chunk.found.moves.add(true)) {
            chunk.found.cutAt[chunk.found.cutEnds.size()] = at;
            chunk.found.cutEnds.push_back(chunk.found.counts);
        }
        at = after;
    }
    if constexpr (!writing) {
        chunk.found.scanned = at;
    }
}

EntryCounter counterOf(ListOf list) noexcept {
    switch (list) {
        case ListOf::list1:
            return &TallyEntry::count1;
        case ListOf::list2:
            return &TallyEntry::count2;
        case ListOf::none:
            break;
    }
    return nullptr;
}

// Which list each run of lines belongs to, chunk after chunk, the block cut
// stepped over each chunk's runs and cuts as the block reader steps it over
// their lines.
void assignSegments(std::vector<Chunk>& chunks) {
    BlockCut cut;
    for (Chunk& chunk : chunks) {
        if (!chunk.source.inBlocks) {
            chunk.segments.push_back({chunk.found.counts, chunk.source.counter});
            continue;
        }
        chunk.found.moves.walk(cut, [&](std::size_t run, ListOf owner) {
            chunk.segments.push_back(
                {run < chunk.found.cutEnds.size() ? std::move(chunk.found.cutEnds[run]) : chunk.found.counts,
                 counterOf(owner)});
        });
    }
}

// Lines past List 2 keep no records: a chunk that lies wholly past it
// keeps no lines and is not scanned again; the chunk where it ends keeps
// the lines up to that cut.
void keepListedLines(Chunk& chunk, unsigned workers) {
    std::size_t last = chunk.segments.size();
    for (std::size_t run = 0; run < chunk.segments.size(); ++run) {
        if (chunk.segments[run].counter != nullptr) {
            last = run;
        }
    }
    if (last == chunk.segments.size()) {
        chunk.segments.clear();
        chunk.found.counts.assign(workers, 0);
        chunk.found.lineCount = 0;
        chunk.found.scanned = 0;
    } else if (last < chunk.found.cutEnds.size()) {
        // Run `last` ends at cut `last`; what follows is past List 2.
        chunk.found.counts = chunk.segments[last].ends;
        chunk.segments.resize(last + 1);
        chunk.found.scanned = chunk.found.cutAt[last];
        chunk.found.lineCount = 0;
        for (const std::size_t count : chunk.found.counts) {
            chunk.found.lineCount += count;
        }
    }
}

// The entries' first bytes lie all over the text: each pass over them asks
// for the bytes some entries ahead, so that the misses overlap.
void prefetchDisplayAhead(const TallyEntries& entries, std::size_t i) noexcept {
    if (i + detail::entriesAhead < entries.size()) {
        const std::string_view display = entries[i + detail::entriesAhead].display;
        detail::prefetchBoth(display.data(), display.size());
    }
}

// Runs scan(chunk) over every chunk, the workers each taking the next one
// left.
template <typename Scan>
void scanAll(std::vector<Chunk>& chunks, unsigned workers, const Scan& scan) {
    runEach(workers, chunks.size(), [&](std::size_t at) { scan(chunks[at]); });
}

// Every line of the chunks, each partition's lines together, chunk after
// chunk, in one array of exactly their number; and how many each has.
struct Partitions {
    GrowingArray<LineRef> lines;
    std::vector<std::size_t> counts;
};

// 1. The chunks scanned twice: counting, then writing each line into its
//    partition's room; then cut into List 1, List 2 and the rest.
Partitions partitionLines(std::vector<Chunk>& chunks, unsigned workers, const detail::LineHash& hashOf) {
    scanAll(chunks, workers, [&](Chunk& chunk) { scanChunk<false>(chunk, workers, hashOf); });
    assignSegments(chunks);
    for (Chunk& chunk : chunks) {
        keepListedLines(chunk, workers);
    }
    std::size_t lineCount = 0;
    for (const Chunk& chunk : chunks) {
        lineCount += chunk.found.lineCount;
    }
    Partitions partitions;
    partitions.counts.assign(workers, 0);
    LineRef* room = lineCount == 0 ? nullptr : partitions.lines.extend(lineCount);
    for (Chunk& chunk : chunks) {
        chunk.lines.resize(workers);
    }
    for (unsigned part = 0; part < workers; ++part) {
        for (Chunk& chunk : chunks) {
            chunk.lines[part] = room;
            room += chunk.found.counts[part];
            partitions.counts[part] += chunk.found.counts[part];
        }
    }
    scanAll(chunks, workers, [&](Chunk& chunk) { scanChunk<true>(chunk, workers, hashOf); });
    return partitions;
}

// 2. Each worker tallies its partition, chunk after chunk: in document
//    order, List 1 before List 2, as the single-threaded tally does. False
//    when a partition's table flooded.
bool tallyPartitions(const std::vector<Chunk>& chunks, const Partitions& partitions,
                     std::vector<TallyEntries>& entries) {
    const auto workers = static_cast<unsigned>(partitions.counts.size());
    entries.clear();
    entries.resize(workers);
    std::vector<char> flooded(workers, 0);
    runTasks(workers, [&](unsigned part) {
        const std::size_t count = partitions.counts[part];
        TallyEntries& mine = entries[part];
        mine.reserve(count);
        detail::KeyTable table(mine, count);
        // The partition's lines lie together, chunk after chunk, and are read
        // once: their pages go as the walk passes them, a MiB or more at a time
        // (each time costs the other threads a flush of their page tables),
        // so that they and the entries that grow from them are not all held
        // at the peak.
        constexpr std::size_t releaseStep = std::size_t{1} << 20;
        const LineRef* released = chunks.empty() ? nullptr : chunks.front().lines[part];
        for (const Chunk& chunk : chunks) {
            const LineRef* const refs = chunk.lines[part];
            const char* const base = chunk.source.text.data();
            std::size_t begin = 0;
            for (const Segment& segment : chunk.segments) {
                const std::size_t end = segment.ends[part];
                if (segment.counter != nullptr && end > begin && flooded[part] == 0) {
                    const LineRef* const walk = refs + begin;
                    const bool done = detail::tallyWalk(
                        table, end - begin,
                        [&](std::size_t j) { return std::string_view(base + walk[j].at, walk[j].length); },
                        [&](std::size_t) { return segment.counter; },
                        [&](std::size_t j) { return std::uint64_t{walk[j].hashHigh} << 32; });
                    flooded[part] = done ? 0 : 1;
                }
                begin = end;
            }
            const LineRef* const read = refs + chunk.found.counts[part];
            const auto pending = static_cast<std::size_t>(read - released) * sizeof(LineRef);
            if (pending >= releaseStep || &chunk == &chunks.back()) {
                detail::releaseReadPages(released, pending);
                released = read;
            }
        }
        mine.shrinkToFit();
    });
    return std::find(flooded.begin(), flooded.end(), 1) == flooded.end();
}

// An entry's 32-bit sort index: its partition in the high bits, its place
// in the partition's tally in the rest.
class EntryIndexing {
public:
    explicit EntryIndexing(unsigned workers) noexcept {
        unsigned partBits = 0;
        while ((1U << partBits) < workers) {
            ++partBits;
        }
        shift_ = 32 - partBits;
    }
    // Whether every partition's entries can be numbered.
    [[nodiscard]] bool holds(const std::vector<TallyEntries>& entries) const noexcept {
        return std::all_of(entries.begin(), entries.end(),
                           [&](const TallyEntries& mine) { return mine.size() < (std::size_t{1} << shift_); });
    }
    [[nodiscard]] std::uint32_t indexOf(unsigned part, std::size_t at) const noexcept {
        return static_cast<std::uint32_t>((std::size_t{part} << shift_) | at);
    }
    [[nodiscard]] const TallyEntry& entryOf(const std::vector<TallyEntries>& entries,
                                            std::uint32_t index) const noexcept {
        return entries[index >> shift_][index & ((std::uint32_t{1} << shift_) - 1)];
    }

private:
    unsigned shift_ = 32;
};

// Sort keys in ranges of leading folded bytes, one range a worker at most;
// range r is keys[starts[r]] to keys[starts[r + 1]].
struct SortRanges {
    detail::SortKeys keys;
    std::vector<std::size_t> starts;
};

// The first eight folded bytes at which the ranges after the first start:
// quantiles of a sample of every partition's entries, each taken once.
std::vector<std::uint64_t> rangeSplitters(const std::vector<TallyEntries>& entries) {
    const auto workers = static_cast<unsigned>(entries.size());
    std::vector<std::uint64_t> sample;
    for (const TallyEntries& mine : entries) {
        const std::size_t step = std::max<std::size_t>(1, mine.size() / 64);
        for (std::size_t i = 0; i < mine.size(); i += step) {
            sample.push_back(detail::foldedWordAt(mine[i].display, 0));
        }
    }
    std::sort(sample.begin(), sample.end());
    std::vector<std::uint64_t> splitters;
    for (unsigned cut = 1; cut < workers && !sample.empty(); ++cut) {
        const std::uint64_t splitter = sample[sample.size() * cut / workers];
        if (splitters.empty() || splitters.back() < splitter) {
            splitters.push_back(splitter);
        }
    }
    return splitters;
}

// 3. The ranges cut at quantiles of a sample, so that equal leading bytes
//    always fall in one range; the keys counted per range, then scattered
//    into one array, each range contiguous.
SortRanges scatterIntoRanges(const std::vector<TallyEntries>& entries, const EntryIndexing& indexing) {
    const auto workers = static_cast<unsigned>(entries.size());
    const std::vector<std::uint64_t> splitters = rangeSplitters(entries);
    const std::size_t ranges = splitters.size() + 1;
    const auto rangeOf = [&](std::uint64_t prefix) {
        return static_cast<std::size_t>(std::upper_bound(splitters.begin(), splitters.end(), prefix) -
                                        splitters.begin());
    };

    std::vector<std::vector<std::size_t>> counts(workers, std::vector<std::size_t>(ranges, 0));
    runTasks(workers, [&](unsigned part) {
        const TallyEntries& mine = entries[part];
        for (std::size_t i = 0; i < mine.size(); ++i) {
            prefetchDisplayAhead(mine, i);
            ++counts[part][rangeOf(detail::foldedWordAt(mine[i].display, 0))];
        }
    });
    SortRanges sorted;
    sorted.starts.assign(ranges + 1, 0);
    std::vector<std::vector<std::size_t>> at(workers, std::vector<std::size_t>(ranges, 0));
    std::size_t offset = 0;
    for (std::size_t range = 0; range < ranges; ++range) {
        sorted.starts[range] = offset;
        for (unsigned part = 0; part < workers; ++part) {
            at[part][range] = offset;
            offset += counts[part][range];
        }
    }
    sorted.starts[ranges] = offset;
    sorted.keys = detail::SortKeys(offset);
    runTasks(workers, [&](unsigned part) {
        const TallyEntries& mine = entries[part];
        for (std::size_t i = 0; i < mine.size(); ++i) {
            prefetchDisplayAhead(mine, i);
            const detail::SortKey key = detail::sortKeyOf(mine[i].display, indexing.indexOf(part, i));
            sorted.keys[at[part][rangeOf(key.prefix())]++] = key;
        }
    });
    return sorted;
}

// 4. Each range sorted and laid out by one worker: a piece of the report.
ReportPieces layOutRanges(SortRanges& sorted, const std::vector<TallyEntries>& entries, const EntryIndexing& indexing,
                          std::string_view lineEnd, LineForm form, LineIndex groupIndex) {
    const auto entryOf = [&](std::uint32_t index) -> const TallyEntry& { return indexing.entryOf(entries, index); };
    const auto displayOf = [&](std::uint32_t index) { return entryOf(index).display; };
    const std::size_t ranges = sorted.starts.size() - 1;
    ReportPieces pieces(ranges);
    runTasks(static_cast<unsigned>(ranges), [&](unsigned range) {
        const auto first = sorted.keys.begin() + static_cast<std::ptrdiff_t>(sorted.starts[range]);
        const auto last = sorted.keys.begin() + static_cast<std::ptrdiff_t>(sorted.starts[range + 1]);
        const std::size_t count = static_cast<std::size_t>(last - first);
        const auto entryAt = [&](std::size_t i) -> const TallyEntry& {
            return entryOf(first[static_cast<std::ptrdiff_t>(i)].index);
        };
        // Before the sort the keys lie in the order of the entries they name.
        const detail::GroupSizes sizes = detail::sizeGroups(count, entryAt, lineEnd, form);
        detail::sortNoCase(first, last, displayOf);
        // Laid out through the keys' indices, as one worker lays out: the
        // range's keys give their pages back first.
        const detail::KeyOrder order = detail::indicesOf(first, last);
        detail::releaseReadPages(sorted.keys.data() + sorted.starts[range], count * sizeof(detail::SortKey));
        const auto inOrder = [&](std::size_t i) -> const TallyEntry& { return entryOf(order[i]); };
        pieces[range] = detail::layOutGroups(sizes, count, inOrder, detail::fetchEntriesAhead(count, inOrder), lineEnd,
                                             form, groupIndex);
    });
    return pieces;
}

// The four stages; false when the single-threaded way must take over.
bool compareInParallel(std::vector<Chunk>& chunks, unsigned workers, std::string_view lineEnd, LineForm form,
                       LineIndex index, const detail::LineHash& hashOf, ReportPieces& pieces) {
    std::vector<TallyEntries> entries;
    {
        const Partitions partitions = partitionLines(chunks, workers, hashOf);
        const bool tallied = tallyPartitions(chunks, partitions, entries);
        chunks.clear();
        if (!tallied) {
            return false;
        }
    }
    const EntryIndexing indexing(workers);
    if (!indexing.holds(entries)) {
        return false;
    }
    SortRanges sorted = scatterIntoRanges(entries, indexing);
    pieces = layOutRanges(sorted, entries, indexing, lineEnd, form, index);
    return true;
}

// The chunks' report in pieces, or false when keys flooded a table, a
// partition grew too large to index, or a chunk is too long for a LineRef:
// the single-threaded way (which finishes a flooded tally by sorting) takes
// those.
bool comparedInPieces(std::vector<Chunk>& chunks, unsigned workers, std::string_view lineEnd, LineForm form,
                      LineIndex index, const HashKey& key, ReportPieces& pieces) {
    for (const Chunk& chunk : chunks) {
        if (chunk.source.text.size() > std::numeric_limits<std::uint32_t>::max()) {
            return false;
        }
    }
    const bool done = compareInParallel(chunks, workers, lineEnd, form, index, detail::LineHash(key), pieces);
    if (!done) {
        pieces.clear();
    }
    return done;
}

unsigned clampedWorkers(unsigned workers) noexcept {
    return std::clamp(workers, 1U, maxWorkers);
}

}  // namespace

unsigned usefulWorkers(std::size_t bytes, unsigned asked) noexcept {
    const std::size_t helpful = std::max<std::size_t>(1, bytes / bytesPerWorker);
    return static_cast<unsigned>(std::min<std::size_t>(clampedWorkers(asked), helpful));
}

ReportPieces compareDocumentInPieces(std::string_view document, unsigned workers, std::string_view lineEnd,
                                     const HashKey& key, LineForm form, LineBreaks breaks, LineIndex index) {
    workers = clampedWorkers(workers);
    ReportPieces pieces;
    if (workers > 1) {
        std::vector<Chunk> chunks;
        addChunks(chunks, document, workers, breaks, true, nullptr);
        if (comparedInPieces(chunks, workers, lineEnd, form, index, key, pieces)) {
            return pieces;
        }
    }
    pieces.push_back(compareDocument(document, key, form, lineEnd, breaks, index));
    return pieces;
}

ReportPieces compareTextsInPieces(std::string_view text1, std::string_view text2, unsigned workers,
                                  std::string_view lineEnd, const HashKey& key, LineForm form, LineBreaks breaks,
                                  LineIndex index) {
    workers = clampedWorkers(workers);
    ReportPieces pieces;
    if (workers > 1) {
        std::vector<Chunk> chunks;
        addChunks(chunks, text1, workers, breaks, false, &TallyEntry::count1);
        addChunks(chunks, text2, workers, breaks, false, &TallyEntry::count2);
        if (comparedInPieces(chunks, workers, lineEnd, form, index, key, pieces)) {
            return pieces;
        }
    }
    pieces.push_back(compareTexts(text1, text2, key, form, lineEnd, breaks, index));
    return pieces;
}

}  // namespace pairsift
