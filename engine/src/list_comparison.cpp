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

#if defined(_MSC_VER) && defined(_M_X64)
#include <xmmintrin.h>
#endif

#include "folded_order.hpp"
#include "folded_words.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/large_allocator.hpp"
#include "pairsift/report_layout.hpp"

namespace pairsift {
namespace {

inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#elif defined(_MSC_VER) && defined(_M_X64)
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    static_cast<void>(address);
#endif
}

// Open addressing with linear probing. A slot holds the top 32 bits of the
// key's hash and the entry's index plus one (0 marks an empty slot). Slots are
// found by the top bits of the hash, so doubling the table keeps their order
// and a rehash walks memory forwards instead of jumping around.
class KeyTable {
public:
    // Sized for half as many keys as lines: lists of this kind repeat many of
    // their entries, and one doubling later costs little (see resize).
    KeyTable(TallyEntries& entries, std::size_t lines) : entries_(entries) {
        unsigned bits = 10;
        while (bits < 31 && (std::size_t{1} << bits) < lines / 2) {
            ++bits;
        }
        static_cast<void>(resize(bits));  // an empty table has nothing to place
    }

    [[nodiscard]] const std::uint64_t* slotAddress(std::uint64_t hash) const noexcept {
        return &slots_[position(hash >> 32)];
    }

    // Hints for the entry a key's first slot names, and for its bytes.
    void prefetchEntry(std::uint64_t hash) const noexcept {
        const std::uint64_t slot = *slotAddress(hash);
        if (slot != 0) {
            prefetch(&entries_[static_cast<std::size_t>(slot & 0xFFFFFFFFU) - 1]);
        }
    }
    void prefetchDisplay(std::uint64_t hash) const noexcept {
        const std::uint64_t slot = *slotAddress(hash);
        if (slot != 0) {
            prefetch(entries_[static_cast<std::size_t>(slot & 0xFFFFFFFFU) - 1].display.data());
        }
    }

    // Returned by findOrInsert when the probes passed their bound.
    static constexpr std::size_t flooded = std::numeric_limits<std::size_t>::max();

    // Index of the entry with the key of `line`, created with `line` as its
    // display when the key is new; or `flooded`. With a hash that the
    // document cannot aim at, a probe of this length, or this many tags
    // matching other keys, does not happen at a load of at most 3/4.
    std::size_t findOrInsert(std::string_view line, std::uint64_t hash) {
        const std::uint64_t tag = hash >> 32;
        std::size_t steps = 0;
        std::size_t falseMatches = 0;
        for (std::size_t at = position(tag);; at = (at + 1) & mask_) {
            if (++steps > maxProbe) {
                return flooded;
            }
            const std::uint64_t slot = slots_[at];
            if (slot == 0) {
                if (entries_.size() >= maxEntries) {
                    throw std::length_error("too many distinct entries");
                }
                entries_.push_back(TallyEntry{line, 0, 0});
                slots_[at] = (tag << 32) | entries_.size();
                if (entries_.size() > maxLoad_ && !resize(bits_ + 1)) {
                    return flooded;
                }
                return entries_.size() - 1;
            }
            if ((slot >> 32) == tag) {
                const std::size_t index = static_cast<std::size_t>(slot & 0xFFFFFFFFU) - 1;
                if (equalNoCase(entries_[index].display, line)) {
                    return index;
                }
                if (++falseMatches > maxFalseMatches) {
                    return flooded;
                }
            }
        }
    }

private:
    static constexpr std::size_t maxEntries = std::numeric_limits<std::uint32_t>::max() - 1;
    // Linear probing at load a runs past k slots with a chance of about
    // exp(-k (a - 1 - ln a)): 1e-17 for k = 1024 at a = 3/4. A 32-bit tag
    // matches another key's with a chance of 2^-32 per slot.
    static constexpr std::size_t maxProbe = 1024;
    static constexpr std::size_t maxFalseMatches = 8;

    [[nodiscard]] std::size_t position(std::uint64_t tag) const noexcept {
        return static_cast<std::size_t>(tag >> (32 - bits_));
    }

    // False when a slot's new place lies past the probe bound.
    bool resize(unsigned bits) {
        if (bits > 32) {
            throw std::length_error("key table too large");
        }
        std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> old(std::size_t{1} << bits, 0);
        old.swap(slots_);
        bits_ = bits;
        mask_ = slots_.size() - 1;
        maxLoad_ = slots_.size() / 4 * 3;
        for (const std::uint64_t slot : old) {
            if (slot != 0) {
                std::size_t at = position(slot >> 32);
                std::size_t steps = 1;
                while (slots_[at] != 0) {
                    at = (at + 1) & mask_;
                    if (++steps > maxProbe) {
                        return false;
                    }
                }
                slots_[at] = slot;
            }
        }
        return true;
    }

    TallyEntries& entries_;
    std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> slots_;
    unsigned bits_ = 0;
    std::size_t mask_ = 0;
    std::size_t maxLoad_ = 0;
};

void addOne(std::int32_t& count) {
    if (count == std::numeric_limits<std::int32_t>::max()) {
        throw std::overflow_error("an entry occurs more than 2147483647 times in one list");
    }
    ++count;
}

struct KeyedHash {
    std::uint64_t secret0;
    std::uint64_t secret1;
    std::uint64_t operator()(std::string_view text) const noexcept {
        return detail::hashNoCase(text, secret0, secret1);
    }
};

struct ReplacedHash {
    std::uint64_t (*hash)(std::string_view);
    std::uint64_t operator()(std::string_view text) const { return hash(text); }
};

// A software pipeline over the lines: a line's slot is prefetched 16 lines
// ahead, the entry that slot names 8 ahead, and that entry's display bytes 4
// ahead, so the cache misses of many lines overlap instead of queueing. The
// early stages only give hints; the probe itself sees the table as it is.
// False when the table was flooded.
template <typename Hash>
bool tallyList(KeyTable& table, TallyEntries& entries, const LineList& list, std::int32_t TallyEntry::*count,
               const Hash& hashOf) {
    constexpr std::size_t slotAhead = 16;
    constexpr std::size_t entryAhead = 8;
    constexpr std::size_t displayAhead = 4;
    std::array<std::uint64_t, slotAhead> hashes{};  // hash of line i at i % slotAhead
    const std::size_t lines = list.size();
    for (std::size_t i = 0; i < std::min(slotAhead, lines); ++i) {
        hashes[i] = hashOf(list[i]);
        prefetch(table.slotAddress(hashes[i]));
    }
    for (std::size_t i = 0; i < lines; ++i) {
        const std::uint64_t hash = hashes[i % slotAhead];
        if (i + entryAhead < lines) {
            table.prefetchEntry(hashes[(i + entryAhead) % slotAhead]);
        }
        if (i + displayAhead < lines) {
            table.prefetchDisplay(hashes[(i + displayAhead) % slotAhead]);
        }
        if (i + slotAhead < lines) {
            const std::uint64_t later = hashOf(list[i + slotAhead]);
            hashes[i % slotAhead] = later;
            prefetch(table.slotAddress(later));
        }
        const std::size_t index = table.findOrInsert(list[i], hash);
        if (index == KeyTable::flooded) {
            return false;
        }
        addOne(entries[index].*count);
    }
    return true;
}

template <typename Hash>
bool tallyByHash(TallyEntries& entries, const LineList& list1, const LineList& list2, const Hash& hashOf) {
    KeyTable table(entries, list1.size() + list2.size());
    return tallyList(table, entries, list1, &TallyEntry::count1, hashOf) &&
           tallyList(table, entries, list2, &TallyEntry::count2, hashOf);
}

// The flood-proof way, n log n comparisons whatever the keys: all lines
// sorted by key, equal keys kept in document order so that each run starts
// with its first-met form; the entries then put back in first-met order.
// The first sixteen folded bytes and the length ride along with each line,
// so keys of up to sixteen bytes are sorted without reading their text.
TallyEntries tallyBySorting(const LineList& list1, const LineList& list2) {
    const std::size_t size1 = list1.size();
    const std::size_t count = size1 + list2.size();
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many lines to sort");
    }
    const auto textOf = [&](std::size_t i) { return i < size1 ? list1[i] : list2[i - size1]; };
    struct Line {
        std::uint64_t head;
        std::uint64_t tail;
        std::uint32_t length;  // capped: only "more than sixteen" matters beyond that
        std::uint32_t index;
    };
    std::vector<Line, LargeAllocator<Line>> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = textOf(i);
        const std::size_t second = text.size() > 8 ? std::min<std::size_t>(text.size() - 8, 8) : 0;
        lines.push_back(Line{detail::foldedPrefix(text),
                             second > 0 ? detail::foldWord(detail::loadBigEndian(text.data() + 8, second)) : 0,
                             static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), 17)),
                             static_cast<std::uint32_t>(i)});
    }
    // Zero padding and then the shorter first give the order of lessNoCase.
    const auto less = [&textOf](const Line& a, const Line& b) {
        if (a.head != b.head) {
            return a.head < b.head;
        }
        if (a.tail != b.tail) {
            return a.tail < b.tail;
        }
        if (a.length <= 16 || b.length <= 16) {
            return a.length < b.length;
        }
        return lessNoCase(textOf(a.index), textOf(b.index));
    };
    std::stable_sort(lines.begin(), lines.end(), less);

    struct FirstMet {
        std::uint32_t line;
        TallyEntry entry;
    };
    std::vector<FirstMet, LargeAllocator<FirstMet>> runs;
    for (std::size_t i = 0; i < lines.size();) {
        const Line& first = lines[i];
        FirstMet run{first.index, TallyEntry{textOf(first.index), 0, 0}};
        for (; i < lines.size() && !less(first, lines[i]); ++i) {
            addOne(lines[i].index < size1 ? run.entry.count1 : run.entry.count2);
        }
        runs.push_back(run);
    }
    lines = decltype(lines)();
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

TallyEntries tallyLists(const LineList& list1, const LineList& list2) {
    return tallyLists(list1, list2, randomHashKey());
}

TallyEntries tallyLists(const LineList& list1, const LineList& list2, const HashKey& key) {
    TallyEntries entries;
    // Reserved whole, so that filling never copies; pages that are never
    // written need not be backed by memory on most systems.
    entries.reserve(list1.size() + list2.size());
    const bool finished = key.replacement != nullptr
                              ? tallyByHash(entries, list1, list2, ReplacedHash{key.replacement})
                              : tallyByHash(entries, list1, list2, KeyedHash{key.secret0, key.secret1});
    if (finished) {
        return entries;
    }
    entries = TallyEntries();
    return tallyBySorting(list1, list2);
}

ListComparison compareLists(const LineList& list1, const LineList& list2) {
    return compareLists(list1, list2, randomHashKey());
}

TallyEntries sortedByKey(const TallyEntries& entries) {
    const detail::SortKeys order =
        detail::orderNoCase(entries.size(), [&entries](std::size_t i) { return entries[i].display; });
    TallyEntries sorted;
    sorted.reserve(entries.size());
    for (const detail::SortKey& key : order) {
        sorted.push_back(entries[key.index]);
    }
    return sorted;
}

ListComparison compareLists(const LineList& list1, const LineList& list2, const HashKey& key) {
    const TallyEntries entries = tallyLists(list1, list2, key);

    // Only the distinct keys are sorted: equal keys would meet at one place,
    // and only the key reaches the output order.
    const detail::SortKeys order =
        detail::orderNoCase(entries.size(), [&entries](std::size_t i) { return entries[i].display; });

    std::array<std::size_t, 3> lines{};
    std::array<std::size_t, 3> bytes{};
    const auto groupOf = [](const TallyEntry& entry) -> std::size_t {
        return entry.count2 == 0 ? 1 : (entry.count1 == 0 ? 2 : 0);
    };
    for (const TallyEntry& entry : entries) {
        const std::size_t group = groupOf(entry);
        ++lines[group];
        bytes[group] += entry.display.size() + (group == 0 ? 10 : 6);
    }
    ListComparison result;
    result.common.reserve(lines[0], bytes[0]);
    result.onlyInList1.reserve(lines[1], bytes[1]);
    result.onlyInList2.reserve(lines[2], bytes[2]);

    // Walking the entries in sorted order jumps around memory: prefetch each
    // entry, then its bytes, a few steps ahead.
    constexpr std::size_t entryAhead = 16;
    constexpr std::size_t displayAhead = 8;
    std::string line;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + entryAhead < order.size()) {
            prefetch(&entries[order[i + entryAhead].index]);
        }
        if (i + displayAhead < order.size()) {
            prefetch(entries[order[i + displayAhead].index].display.data());
        }
        const TallyEntry& entry = entries[order[i].index];
        line.clear();
        switch (groupOf(entry)) {
            case 0:
                appendCommonEntry(line, entry.count1, entry.count2, entry.display);
                result.common.push_back(line);
                break;
            case 1:
                appendSingleEntry(line, entry.count1, entry.display);
                result.onlyInList1.push_back(line);
                break;
            default:
                appendSingleEntry(line, entry.count2, entry.display);
                result.onlyInList2.push_back(line);
                break;
        }
    }
    return result;
}

}  // namespace pairsift
