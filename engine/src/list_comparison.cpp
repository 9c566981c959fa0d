// The tally behind the report: a case-insensitive hash table over the lines
// as they stand (no folded copies), then a sort of the distinct keys only.
#include "pairsift/list_comparison.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>

#include "folded_words.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/report_layout.hpp"

namespace pairsift {
namespace {

inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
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
    explicit KeyTable(std::vector<TallyEntry>& entries) : entries_(entries) { resize(10); }

    [[nodiscard]] const std::uint64_t* slotAddress(std::uint64_t hash) const noexcept {
        return &slots_[position(hash >> 32)];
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
        std::vector<std::uint64_t> old(std::size_t{1} << bits, 0);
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

    std::vector<TallyEntry>& entries_;
    std::vector<std::uint64_t> slots_;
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

// Hashes a batch of lines and prefetches their slots before probing any of
// them, so the cache misses of the batch overlap instead of queueing.
void tallyList(KeyTable& table, std::vector<TallyEntry>& entries, const LineList& list,
               std::int32_t TallyEntry::*count) {
    constexpr std::size_t batch = 16;
    std::array<std::uint64_t, batch> hashes{};
    for (std::size_t start = 0; start < list.size(); start += batch) {
        const std::size_t size = std::min(batch, list.size() - start);
        for (std::size_t i = 0; i < size; ++i) {
            hashes[i] = detail::hashNoCase(list[start + i]);
            prefetch(table.slotAddress(hashes[i]));
        }
        for (std::size_t i = 0; i < size; ++i) {
            const std::size_t index = table.findOrInsert(list[start + i], hashes[i]);
            addOne(entries[index].*count);
        }
    }
}

struct SortKey {
    std::uint64_t prefix;
    std::uint32_t index;
};

}  // namespace

std::vector<TallyEntry> tallyLists(const LineList& list1, const LineList& list2) {
    std::vector<TallyEntry> entries;
    // Untouched reserve costs address space only, never a copy while filling.
    entries.reserve(list1.size() + list2.size());
    KeyTable table(entries);
    tallyList(table, entries, list1, &TallyEntry::count1);
    tallyList(table, entries, list2, &TallyEntry::count2);
    return entries;
}

ListComparison compareLists(const LineList& list1, const LineList& list2) {
    const std::vector<TallyEntry> entries = tallyLists(list1, list2);

    // Only the distinct keys are sorted: equal keys would meet at one place.
    // Most comparisons end on the first eight folded bytes, held inline.
    std::vector<SortKey> order;
    order.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        order.push_back(SortKey{detail::foldedPrefix(entries[i].display), static_cast<std::uint32_t>(i)});
    }
    std::sort(order.begin(), order.end(), [&entries](const SortKey& a, const SortKey& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        return lessNoCase(entries[a.index].display, entries[b.index].display);
    });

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

    std::string line;
    for (const SortKey& key : order) {
        const TallyEntry& entry = entries[key.index];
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
