// The tally behind the report: a case-insensitive hash table over the lines
// as they stand (no folded copies), then a sort of the distinct keys only.
#include "pairsift/list_comparison.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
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
        resize(bits);
    }

    [[nodiscard]] const std::uint64_t* slotAddress(std::uint64_t hash) const noexcept {
        return &slots_[position(hash >> 32)];
    }

    // Hints for the entry a key's first slot names, and for its bytes.
    void prefetchEntry(std::uint64_t hash) const noexcept {
        const std::uint64_t slot = *slotAddress(hash);
        if (slot != 0) {
            prefetch(&entries_[(slot & 0xFFFFFFFFU) - 1]);
        }
    }
    void prefetchDisplay(std::uint64_t hash) const noexcept {
        const std::uint64_t slot = *slotAddress(hash);
        if (slot != 0) {
            prefetch(entries_[(slot & 0xFFFFFFFFU) - 1].display.data());
        }
    }

    // Index of the entry with the key of `line`, created with `line` as its
    // display when the key is new.
    std::size_t findOrInsert(std::string_view line, std::uint64_t hash) {
        const std::uint64_t tag = hash >> 32;
        for (std::size_t at = position(tag);; at = (at + 1) & mask_) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0) {
                if (entries_.size() >= maxEntries) {
                    throw std::length_error("too many distinct entries");
                }
                entries_.push_back(TallyEntry{line, 0, 0});
                slots_[at] = (tag << 32) | entries_.size();
                if (entries_.size() > maxLoad_) {
                    resize(bits_ + 1);
                }
                return entries_.size() - 1;
            }
            if ((slot >> 32) == tag) {
                const std::size_t index = static_cast<std::size_t>(slot & 0xFFFFFFFFU) - 1;
                if (equalNoCase(entries_[index].display, line)) {
                    return index;
                }
            }
        }
    }

private:
    static constexpr std::size_t maxEntries = std::numeric_limits<std::uint32_t>::max() - 1;

    [[nodiscard]] std::size_t position(std::uint64_t tag) const noexcept {
        return static_cast<std::size_t>(tag >> (32 - bits_));
    }

    void resize(unsigned bits) {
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
                while (slots_[at] != 0) {
                    at = (at + 1) & mask_;
                }
                slots_[at] = slot;
            }
        }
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

// A software pipeline over the lines: a line's slot is prefetched 16 lines
// ahead, the entry that slot names 8 ahead, and that entry's display bytes 4
// ahead, so the cache misses of many lines overlap instead of queueing. The
// early stages only give hints; the probe itself sees the table as it is.
void tallyList(KeyTable& table, TallyEntries& entries, const LineList& list, std::int32_t TallyEntry::*count) {
    constexpr std::size_t slotAhead = 16;
    constexpr std::size_t entryAhead = 8;
    constexpr std::size_t displayAhead = 4;
    std::array<std::uint64_t, slotAhead> hashes{};  // hash of line i at i % slotAhead
    const std::size_t lines = list.size();
    for (std::size_t i = 0; i < std::min(slotAhead, lines); ++i) {
        hashes[i] = detail::hashNoCase(list[i]);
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
            const std::uint64_t later = detail::hashNoCase(list[i + slotAhead]);
            hashes[i % slotAhead] = later;
            prefetch(table.slotAddress(later));
        }
        const std::size_t index = table.findOrInsert(list[i], hash);
        addOne(entries[index].*count);
    }
}

}  // namespace

TallyEntries tallyLists(const LineList& list1, const LineList& list2) {
    TallyEntries entries;
    // Untouched reserve costs address space only, never a copy while filling.
    entries.reserve(list1.size() + list2.size());
    KeyTable table(entries, list1.size() + list2.size());
    tallyList(table, entries, list1, &TallyEntry::count1);
    tallyList(table, entries, list2, &TallyEntry::count2);
    return entries;
}

ListComparison compareLists(const LineList& list1, const LineList& list2) {
    const TallyEntries entries = tallyLists(list1, list2);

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
