// Fast path, every platform: each line is hashed and counted as the scan
// for line ends finds it, so the tally reads the text once and keeps no
// 16-byte span a line.
#include "pairsift/text_comparison.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "key_table.hpp"
#include "pairsift/list_block_reader.hpp"

namespace pairsift {
namespace {

using Counter = detail::BatchedTally::Counter;

// About how many lines the texts hold, from the lines of their first bytes:
// the table's first size and the entries' first chunk, which both grow.
std::size_t estimatedLines(std::string_view text, LineBreaks breaks, std::size_t bytes) {
    constexpr std::size_t sampleBytes = std::size_t{64} << 10;
    const std::string_view sample = text.substr(0, sampleBytes);
    const auto lines = static_cast<std::size_t>(countLines(sample, breaks));
    return bytes / std::max<std::size_t>(sample.size() / lines, 1) + 1;
}

// feed(add) calls add(line, counter) for each line to tally; add returns
// false, and takes no more lines, once the table is flooded. Nothing then.
template <typename Feed>
std::optional<TallyEntries> tallyAsFound(std::size_t lines, const HashKey& key, const Feed& feed) {
    TallyEntries entries;
    entries.reserve(lines);
    detail::KeyTable table(entries, lines);
    detail::BatchedTally tally(table, entries);
    const detail::LineHash hashOf(key);
    bool flooded = false;
    feed([&](std::string_view line, Counter counter) {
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
                               LineBreaks breaks) {
    const std::optional<TallyEntries> entries =
        tallyAsFound(estimatedLines(document, breaks, document.size()), key, [&](const auto& add) {
            forEachListLine(document, breaks, [&](std::string_view line, ListOf owner) {
                return add(line, owner == ListOf::list1 ? &TallyEntry::count1 : &TallyEntry::count2);
            });
        });
    if (entries) {
        return layOutTally(*entries, form, lineEnd);
    }
    // A flooded table: the lists' own tally, which sorts instead.
    DocumentLists lists = readDocumentLists(document, breaks);
    return compareLists(std::move(lists.list1), std::move(lists.list2), key, form, lineEnd);
}

ListComparison compareTexts(std::string_view text1, std::string_view text2, const HashKey& key, LineForm form,
                            std::string_view lineEnd, LineBreaks breaks) {
    const std::optional<TallyEntries> entries =
        tallyAsFound(estimatedLines(text1, breaks, text1.size() + text2.size()), key, [&](const auto& add) {
            forEachNonBlankLine(text1, breaks, [&](std::string_view line) { return add(line, &TallyEntry::count1); });
            forEachNonBlankLine(text2, breaks, [&](std::string_view line) { return add(line, &TallyEntry::count2); });
        });
    if (entries) {
        return layOutTally(*entries, form, lineEnd);
    }
    return compareLists(nonBlankLines(text1, breaks), nonBlankLines(text2, breaks), key, form, lineEnd);
}

}  // namespace pairsift
