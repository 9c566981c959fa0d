// The tally behind the report: a case-insensitive hash table over the lines
// as they stand (no folded copies), then a sort of the distinct keys only.
// The table's hash is keyed with a secret drawn per run, and its probes are
// bounded: a document whose keys collide anyway is tallied by sorting.
#include "pairsift/list_comparison.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "folded_key.hpp"
#include "folded_order.hpp"
#include "grouped_layout.hpp"
#include "key_table.hpp"
#include "pairsift/large_allocator.hpp"
#include "pairsift/limit_error.hpp"
#include "pairsift/report_layout.hpp"
#include "prefetch.hpp"

namespace pairsift {
namespace {

using detail::addOne;
using detail::KeyTable;

bool tallyByHash(TallyEntries& entries, const LineList& list1, const LineList& list2, const detail::LineHash& hashOf) {
    KeyTable table(entries, list1.size() + list2.size());
    const auto counter1 = [](std::size_t) { return &TallyEntry::count1; };
    const auto counter2 = [](std::size_t) { return &TallyEntry::count2; };
    return detail::tallyWalk(
               table, list1.size(), [&list1](std::size_t i) { return list1[i]; }, counter1,
               [&](std::size_t i) { return hashOf(list1[i]); }) &&
           detail::tallyWalk(
               table, list2.size(), [&list2](std::size_t i) { return list2[i]; }, counter2,
               [&](std::size_t i) { return hashOf(list2[i]); });
}

// A line of the flood-proof tally: its first sixteen folded bytes, its
// length and its place, List 1's lines first.
struct SortedLine {
    std::uint64_t head;
    std::uint64_t tail;
    std::uint32_t length;  // capped: only "more than sixteen" matters beyond that
    std::uint32_t index;
};
using SortedLines = std::vector<SortedLine, LargeAllocator<SortedLine>>;

// Zero padding and then the shorter first give the order of lessNoCase.
template <typename TextOf>
bool lessLine(const SortedLine& a, const SortedLine& b, const TextOf& textOf) {
    if (a.head != b.head) {
        return a.head < b.head;
    }
    if (a.tail != b.tail) {
        return a.tail < b.tail;
    }
    if (a.length <= 16 || b.length <= 16) {
        return a.length < b.length;
    }
    return detail::lessFolded(textOf(a.index), textOf(b.index));
}

// All lines by key, equal keys in document order.
template <typename TextOf>
SortedLines sortLines(std::size_t count, const TextOf& textOf) {
    SortedLines lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = textOf(i);
        const std::size_t second = text.size() > 8 ? std::min<std::size_t>(text.size() - 8, 8) : 0;
        lines.push_back(SortedLine{detail::foldedPrefix(text),
                                   second > 0 ? detail::foldWord(detail::loadBigEndian(text.data() + 8, second)) : 0,
                                   static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 17)),
                                   static_cast<std::uint32_t>(i)});
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [&textOf](const SortedLine& a, const SortedLine& b) { return lessLine(a, b, textOf); });
    return lines;
}

// The flood-proof way, n log n comparisons whatever the keys: all lines
// sorted by key, so that each run of equal keys starts with its first-met
// form; the entries then put back in first-met order. The first sixteen
// folded bytes and the length ride along with each line, so keys of up to
// sixteen bytes are sorted without reading their text.
TallyEntries tallyBySorting(const LineList& list1, const LineList& list2) {
    const std::size_t size1 = list1.size();
    const std::size_t count = size1 + list2.size();
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw LimitError();
    }
    const auto textOf = [&](std::size_t i) { return i < size1 ? list1[i] : list2[i - size1]; };
    SortedLines lines = sortLines(count, textOf);

    struct FirstMet {
        std::uint32_t line;
        TallyEntry entry;
    };
    std::vector<FirstMet, LargeAllocator<FirstMet>> runs;
    for (std::size_t i = 0; i < lines.size();) {
        const SortedLine& first = lines[i];
        FirstMet run{first.index, TallyEntry{textOf(first.index), 0, 0}};
        for (; i < lines.size() && !lessLine(first, lines[i], textOf); ++i) {
            addOne(lines[i].index < size1 ? run.entry.count1 : run.entry.count2);
        }
        runs.push_back(run);
    }
    lines = SortedLines();
    std::sort(runs.begin(), runs.end(), [](const FirstMet& a, const FirstMet& b) { return a.line < b.line; });
    TallyEntries entries;
    entries.reserve(runs.size());
    for (const FirstMet& run : runs) {
        entries.push_back(run.entry);
    }
    return entries;
}

}  // namespace

HashKey randomHashKey() noexcept {
    HashKey key;
    try {
        std::random_device device;
        const auto draw = [&device] { return (std::uint64_t{device()} << 32) ^ device(); };
        key.secret0 = draw();
        key.secret1 = draw();
    } catch (...) {  // NOLINT(bugprone-empty-catch): no random source; the clock below stands in
    }
    if (key.secret0 == 0 && key.secret1 == 0) {
        // Unpredictable enough to spread the keys; the probe bound keeps the
        // worst case in any event.
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&key));
        key.secret0 = detail::multiplyFold(now ^ 0x9E3779B97F4A7C15ULL, address | 1U);
        key.secret1 = detail::multiplyFold(address ^ 0xC4CEB9FE1A85EC53ULL, now | 1U);
    }
    return key;
}

TallyEntries tallyLists(const LineList& list1, const LineList& list2, const HashKey& key) {
    TallyEntries entries;
    entries.reserve(list1.size() + list2.size());
    if (tallyByHash(entries, list1, list2, detail::LineHash(key))) {
        entries.shrinkToFit();
        return entries;
    }
    entries = TallyEntries();
    return tallyBySorting(list1, list2);
}

std::uint64_t hashOfKey(std::string_view line, const HashKey& key) {
    return detail::LineHash(key)(line);
}

namespace {

using detail::KeyOrder;

// The entries' indices in ascending folded order; the sort's own keys go
// before the report is laid out. Only the distinct keys are sorted: equal
// keys would meet at one place, and only the key reaches the output order.
KeyOrder keyOrder(const TallyEntries& entries) {
    const detail::SortKeys keys =
        detail::orderNoCase(entries.size(), [&entries](std::size_t i) { return entries[i].display; });
    return detail::indicesOf(keys.begin(), keys.end());
}

}  // namespace

ListComparison layOutTally(const TallyEntries& entries, LineForm form, std::string_view lineEnd, LineIndex index) {
    const KeyOrder order = keyOrder(entries);
    // Sized from the entries as they lie: the same sizes, without jumping.
    const detail::GroupSizes sizes = detail::sizeGroups(
        entries.size(), [&entries](std::size_t i) -> const TallyEntry& { return entries[i]; }, lineEnd, form);
    const auto inOrder = [&](std::size_t i) -> const TallyEntry& { return entries[order[i]]; };
    return detail::layOutGroups(sizes, order.size(), inOrder, detail::fetchEntriesAhead(order.size(), inOrder), lineEnd,
                                form, index);
}

TallyEntries sortedTally(const LineList& list1, const LineList& list2, const HashKey& key) {
    const TallyEntries entries = tallyLists(list1, list2, key);
    const KeyOrder order = keyOrder(entries);
    TallyEntries sorted;
    sorted.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + detail::entriesAhead < order.size()) {
            detail::prefetch(&entries[order[i + detail::entriesAhead]]);
        }
        sorted.push_back(entries[order[i]]);
    }
    return sorted;
}

ListComparison compareLists(const LineList& list1, const LineList& list2, const HashKey& key, LineForm form,
                            std::string_view lineEnd) {
    return layOutTally(tallyLists(list1, list2, key), form, lineEnd);
}

ListComparison compareLists(LineList&& list1, LineList&& list2, const HashKey& key, LineForm form,
                            std::string_view lineEnd, LineIndex index) {
    const TallyEntries entries = tallyLists(list1, list2, key);
    // The entries point into the lists' bytes, not into their index.
    const GrowingArray<char> text1 = std::move(list1).takeText();
    const GrowingArray<char> text2 = std::move(list2).takeText();
    return layOutTally(entries, form, lineEnd, index);
}

}  // namespace pairsift
