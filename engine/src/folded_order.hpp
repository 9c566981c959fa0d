// Sorting texts in lessNoCase order by index, eight folded bytes at a time
// held inline: most keys are ordered there without touching the text.
//
// Fast path: the eight bytes are ordered by their digits, without
// comparisons, and a range of keys equal so far is sorted again on its next
// eight bytes, so that a prefix that many keys share is read once a key;
// docs/performance.md ("Why the code is shaped as it is") has what each
// step bought.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "folded_key.hpp"
#include "pairsift/large_allocator.hpp"
#include "pairsift/limit_error.hpp"

namespace pairsift::detail {

// Eight folded bytes of a text, at the depth being sorted, and the text's
// index: twelve bytes, where a word for the length beside them took
// sixteen. Texts are read for their length only where prefixes tie.
struct SortKey {
    std::uint32_t prefixLow;
    std::uint32_t prefixHigh;
    std::uint32_t index;

    [[nodiscard]] std::uint64_t prefix() const noexcept { return (std::uint64_t{prefixHigh} << 32) | prefixLow; }
    void setPrefix(std::uint64_t prefix) noexcept {
        prefixLow = static_cast<std::uint32_t>(prefix);
        prefixHigh = static_cast<std::uint32_t>(prefix >> 32);
    }
};
static_assert(sizeof(SortKey) == 12);

// Keys are always written before they are read: a size given up front is
// left unfilled instead of being zeroed by the thread that asks for it
// (megabytes of fresh pages that the threads filling the keys touch anyway).
template <typename T>
struct UnfilledAllocator : LargeAllocator<T> {
    UnfilledAllocator() noexcept = default;
    template <typename U>
    explicit UnfilledAllocator(const UnfilledAllocator<U>&) noexcept {}

    template <typename U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* at, Arguments&&... arguments) {
        ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
    }
};

using SortKeys = std::vector<SortKey, UnfilledAllocator<SortKey>>;

// The indices of sorted keys, four bytes a key where the keys take twelve,
// so that the keys can go before the report is laid out through these.
using KeyOrder = std::vector<std::uint32_t, LargeAllocator<std::uint32_t>>;

inline KeyOrder indicesOf(SortKeys::const_iterator first, SortKeys::const_iterator last) {
    KeyOrder order;
    order.reserve(static_cast<std::size_t>(last - first));
    for (; first != last; ++first) {
        order.push_back(first->index);
    }
    return order;
}

// The key that sorting starts from: the first eight folded bytes.
inline SortKey sortKeyOf(std::string_view text, std::uint32_t index) noexcept {
    SortKey key{0, 0, index};
    key.setPrefix(foldedWordAt(text, 0));
    return key;
}

void sortByPrefix(SortKeys::iterator first, SortKeys::iterator last);

// A radix pass on the leading byte of the keys' prefixes past the bits they
// all share cuts a large range into buckets of keys that agree on it, and
// each bucket is sorted the same way: a comparison sort only orders the
// small ones. In place (American flag sort): no second array of keys, and
// 256 buckets, so that the keys are written in few streams.
inline void sortByLeadingByte(SortKeys::iterator first, SortKeys::iterator last, unsigned shift) {
    constexpr std::size_t buckets = 256;
    const auto digitOf = [shift](const SortKey& key) {
        return static_cast<std::size_t>((key.prefix() << shift) >> 56);
    };
    std::array<std::size_t, buckets> heads{};  // each bucket's next free place
    std::array<std::size_t, buckets> ends{};
    for (auto key = first; key != last; ++key) {
        ++ends[digitOf(*key)];
    }
    std::size_t total = 0;
    for (std::size_t digit = 0; digit < buckets; ++digit) {
        heads[digit] = total;
        total += ends[digit];
        ends[digit] = total;
    }
    for (std::size_t digit = 0; digit < buckets; ++digit) {
        // Each key taken out of this bucket's part goes to the next free
        // place of its own, and what stood there is looked at next.
        while (heads[digit] < ends[digit]) {
            SortKey& key = first[static_cast<std::ptrdiff_t>(heads[digit])];
            const std::size_t home = digitOf(key);
            if (home == digit) {
                ++heads[digit];
            } else {
                std::swap(key, first[static_cast<std::ptrdiff_t>(heads[home]++)]);
            }
        }
    }
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        sortByPrefix(first + static_cast<std::ptrdiff_t>(begin), first + static_cast<std::ptrdiff_t>(end));
        begin = end;
    }
}

// Least significant digit first, sixteen bits a pass, between the keys and
// a second array: no comparison, and at most four passes. The digits start
// at the lowest bit that differs, so that bits all keys share at either end
// (the padding of short keys, a common first letter) take no pass, and a
// digit that all keys share is skipped. False, with the keys untouched,
// when there is no memory for the second array.
inline bool sortByDigits(SortKeys::iterator first, SortKeys::iterator last, std::uint64_t differing) {
    constexpr unsigned digitBits = 16;
    constexpr std::size_t buckets = std::size_t{1} << digitBits;
    constexpr unsigned passes = 64 / digitBits;
    const auto count = static_cast<std::size_t>(last - first);
    const auto lowest = static_cast<unsigned>(std::countr_zero(differing));
    const auto span = static_cast<unsigned>(64 - std::countl_zero(differing)) - lowest;
    const unsigned needed = (span + digitBits - 1) / digitBits;
    SortKeys spare;
    std::vector<std::uint32_t> counts;
    try {
        spare.resize(count);
        counts.assign(needed * buckets, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto digitOf = [lowest](const SortKey& key, unsigned pass) {
        return static_cast<std::size_t>((key.prefix() >> (lowest + pass * digitBits)) & (buckets - 1));
    };
    std::array<bool, passes> varies{};
    for (unsigned pass = 0; pass < needed; ++pass) {
        varies[pass] = ((differing >> (lowest + pass * digitBits)) & (buckets - 1)) != 0;
    }
    for (auto key = first; key != last; ++key) {
        for (unsigned pass = 0; pass < needed; ++pass) {
            ++counts[pass * buckets + digitOf(*key, pass)];
        }
    }
    SortKey* from = &*first;
    SortKey* to = spare.data();
    for (unsigned pass = 0; pass < needed; ++pass) {
        if (!varies[pass]) {
            continue;
        }
        std::uint32_t* const heads = counts.data() + pass * buckets;
        std::uint32_t total = 0;
        for (std::size_t digit = 0; digit < buckets; ++digit) {
            const std::uint32_t size = heads[digit];
            heads[digit] = total;
            total += size;
        }
        for (std::size_t i = 0; i < count; ++i) {
            to[heads[digitOf(from[i], pass)]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != &*first) {
        std::copy(from, from + count, first);
    }
    return true;
}

// Keys in ascending order of their prefixes alone.
inline void sortByPrefix(SortKeys::iterator first, SortKeys::iterator last) {
    // Below this a digit pass costs more in buckets than in keys.
    constexpr std::ptrdiff_t digitSorted = 1 << 16;
    const std::ptrdiff_t count = last - first;
    if (count < 1024) {
        std::sort(first, last, [](const SortKey& a, const SortKey& b) { return a.prefix() < b.prefix(); });
        return;
    }
    // The digits start past the bits that all prefixes share.
    std::uint64_t differing = 0;
    for (auto key = first; key != last; ++key) {
        differing |= key->prefix() ^ first->prefix();
    }
    if (differing == 0) {
        return;
    }
    if (count < digitSorted || !sortByDigits(first, last, differing)) {
        sortByLeadingByte(first, last, static_cast<unsigned>(std::countl_zero(differing)));
    }
}

// A range of keys whose texts are equal before `offset`; `prefix` holds the
// eight bytes from there.
struct KeyRange {
    std::ptrdiff_t begin;
    std::ptrdiff_t end;
    std::size_t offset;
};

// A few keys by comparison, starting past the bytes known to be equal.
// Equal padded bytes and one text ending within them: it is a prefix of
// the other, so the shorter sorts first.
template <typename TextOf>
void sortFewKeys(SortKeys::iterator from, SortKeys::iterator to, std::size_t known, const TextOf& textOf) {
    std::sort(from, to, [&](const SortKey& a, const SortKey& b) {
        if (a.prefix() != b.prefix()) {
            return a.prefix() < b.prefix();
        }
        const std::string_view textA = textOf(a.index);
        const std::string_view textB = textOf(b.index);
        if (textA.size() <= known || textB.size() <= known) {
            return textA.size() < textB.size();
        }
        return lessFolded(textA.substr(known), textB.substr(known));
    });
}

// Keys sorted by their prefixes, their runs of equal prefixes settled:
// texts that end within these bytes go first, shortest first; the rest are
// keyed on their next eight bytes and left on `ranges` to sort again.
template <typename TextOf>
void sortByPrefixThenRuns(SortKeys::iterator first, const KeyRange& range, const TextOf& textOf,
                          std::vector<KeyRange>& ranges) {
    const auto from = first + range.begin;
    const auto to = first + range.end;
    const std::size_t known = range.offset + 8;
    sortByPrefix(from, to);
    for (auto run = from; run != to;) {
        auto runEnd = run + 1;
        while (runEnd != to && runEnd->prefix() == run->prefix()) {
            ++runEnd;
        }
        if (runEnd - run > 1) {
            // One read of each text: the finished go to the front, keyed on
            // their length, which orders them; the rest take their next
            // eight bytes.
            auto unfinished = run;
            for (auto key = run; key != runEnd; ++key) {
                const std::string_view text = textOf(key->index);
                if (text.size() <= known) {
                    key->setPrefix(text.size());
                    std::iter_swap(key, unfinished++);
                } else {
                    key->setPrefix(foldedWordAt(text, known));
                }
            }
            std::sort(run, unfinished, [](const SortKey& a, const SortKey& b) { return a.prefix() < b.prefix(); });
            if (runEnd - unfinished > 1) {
                ranges.push_back(KeyRange{unfinished - first, runEnd - first, known});
            }
        }
        run = runEnd;
    }
}

// Puts keys made by sortKeyOf in ascending lessNoCase order of the texts
// that textOf gives their indices.
template <typename TextOf>
void sortNoCase(SortKeys::iterator first, SortKeys::iterator last, TextOf textOf) {
    constexpr std::ptrdiff_t fewKeys = 24;
    std::vector<KeyRange> ranges;
    ranges.push_back(KeyRange{0, last - first, 0});
    while (!ranges.empty()) {
        const KeyRange range = ranges.back();
        ranges.pop_back();
        if (range.end - range.begin <= fewKeys) {
            sortFewKeys(first + range.begin, first + range.end, range.offset + 8, textOf);
        } else {
            sortByPrefixThenRuns(first, range, textOf, ranges);
        }
    }
}

// The indices 0 to count - 1, ordered by the texts that textOf gives them.
//
// Sorted eight folded bytes at a time, most significant first: a range of
// keys equal so far is sorted again on its next eight bytes, so a prefix
// that many keys share (paths, numbered IDs, URLs) is read once per key
// instead of once per comparison. Small ranges finish with a comparison
// sort that starts past what is known to be equal. The ranges wait on a
// stack of our own: lines that agree on a megabyte would nest deeper than
// the thread's stack.
template <typename TextOf>
[[nodiscard]] SortKeys orderNoCase(std::size_t count, TextOf textOf) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw LimitError();
    }
    SortKeys keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys.push_back(sortKeyOf(textOf(i), static_cast<std::uint32_t>(i)));
    }
    sortNoCase(keys.begin(), keys.end(), textOf);
    return keys;
}

}  // namespace pairsift::detail
