// Fast path, every platform: each line is hashed and counted as the scan
// for line ends finds it, so the tally reads the text once and keeps no
// 16-byte span a line.
#include "pairsift/text_comparison.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "key_table.hpp"
#include "pairsift/list_block_reader.hpp"

namespace pairsift {
namespace {

// The tally's first table and the entries' first chunk are sized for the
// lines of the lists themselves: those in the first lineSampleSize bytes
// of their text (blank lines before them skipped), exact when the lists end
// there, else scaled to the rest of the text by that sample. An uneven text
// can still fool the scale, so it never passes a line in 16 bytes: a table
// of at most half the text, which doubles in place past it.
std::size_t scaledLines(std::uint64_t sampled, std::size_t sampleBytes, std::size_t bytes) {
    const std::uint64_t most = bytes / 16 + 1;
    if (sampleBytes == 0) {
        return 1;
    }
    return static_cast<std::size_t>(std::min(sampled * bytes / sampleBytes + 1, most));
}

// Where the first non-blank line of `text` starts (its size when none).
std::size_t firstListLine(std::string_view text, LineBreaks breaks) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = nextLineStart(text, at, breaks);
        if (trimmedLength(text.substr(at, next - at)) > 0) {
            break;
        }
        at = next;
    }
    return at;
}

std::size_t firstLinesOfDocument(std::string_view document, LineBreaks breaks) {
    const std::size_t start = firstListLine(document, breaks);
    const std::string_view sample = document.substr(start, lineSampleSize);
    std::uint64_t lines = 0;
    BlockCut cut;
    forEachLine(sample, breaks, [&](std::string_view line) {
        lines += cut.step(trimmedLength(line) == 0) != ListOf::none ? 1 : 0;
        return cut.place() != BlockCut::Place::pastEnd;
    });
    const bool ended = sample.size() == document.size() - start || cut.place() == BlockCut::Place::pastEnd;
    return ended ? static_cast<std::size_t>(lines) : scaledLines(lines, sample.size(), document.size() - start);
}

std::size_t firstLinesOfTexts(std::string_view text1, std::size_t bytes, LineBreaks breaks) {
    const std::size_t start = firstListLine(text1, breaks);
    const std::string_view sample = text1.substr(start, lineSampleSize);
    std::uint64_t lines = 0;
    forEachNonBlankLine(sample, breaks, [&](std::string_view) {
        ++lines;
        return true;
    });
    return scaledLines(lines, sample.size(), bytes - start);
}

// feed(add) calls add(line, counter) for each line to tally; add returns
// false, and takes no more lines, once the table is flooded. Nothing then.
template <typename Feed>
std::optional<TallyEntries> tallyAsFound(std::size_t lines, const HashKey& key, const Feed& feed) {
    TallyEntries entries;
    entries.reserve(lines);
    // Half as many keys as lines under the table's load bound of 3/4, not
    // at it: at a load near the bound the probes of a one-pass tally, which
    // has no second chance at its lines, cost more than the table's pages.
    detail::KeyTable table(entries, lines / 3 * 4);
    detail::BatchedTally tally(table);
    const detail::LineHash hashOf(key);
    bool flooded = false;
    feed([&](std::string_view line, detail::EntryCounter counter) {
        flooded = flooded || !tally.add(line, counter, hashOf(line));
        return !flooded;
    });
    if (flooded || !tally.flush()) {
        return std::nullopt;
    }
    entries.shrinkToFit();
    return entries;
}

}  // namespace

ListComparison compareDocument(std::string_view document, const HashKey& key, LineForm form, std::string_view lineEnd,
                               LineBreaks breaks, LineIndex index) {
    const std::optional<TallyEntries> entries =
        tallyAsFound(firstLinesOfDocument(document, breaks), key, [&](const auto& add) {
            forEachListLine(document, breaks, [&](std::string_view line, ListOf owner) {
                return add(line, owner == ListOf::list1 ? &TallyEntry::count1 : &TallyEntry::count2);
            });
        });
    if (entries) {
        return layOutTally(*entries, form, lineEnd, index);
    }
    // A flooded table: the lists' own tally, which sorts instead.
    DocumentLists lists = readDocumentLists(document, breaks);
    return compareLists(std::move(lists.list1), std::move(lists.list2), key, form, lineEnd, index);
}

ListComparison compareTexts(std::string_view text1, std::string_view text2, const HashKey& key, LineForm form,
                            std::string_view lineEnd, LineBreaks breaks, LineIndex index) {
    const std::optional<TallyEntries> entries =
        tallyAsFound(firstLinesOfTexts(text1, text1.size() + text2.size(), breaks), key, [&](const auto& add) {
            forEachNonBlankLine(text1, breaks, [&](std::string_view line) { return add(line, &TallyEntry::count1); });
            forEachNonBlankLine(text2, breaks, [&](std::string_view line) { return add(line, &TallyEntry::count2); });
        });
    if (entries) {
        return layOutTally(*entries, form, lineEnd, index);
    }
    return compareLists(nonBlankLines(text1, breaks), nonBlankLines(text2, breaks), key, form, lineEnd, index);
}

}  // namespace pairsift
