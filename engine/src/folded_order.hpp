// Sorting texts in lessNoCase order by index, with the first eight folded
// bytes held inline: most comparisons end there without touching the text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "folded_words.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/large_allocator.hpp"

namespace pairsift::detail {

struct SortKey {
    std::uint64_t prefix;
    std::uint32_t index;
};

using SortKeys = std::vector<SortKey, LargeAllocator<SortKey>>;

// The indices 0 to count - 1, ordered by the texts that textOf gives them.
template <typename TextOf>
[[nodiscard]] SortKeys orderNoCase(std::size_t count, TextOf textOf) {
    if (count > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("too many texts to sort");
    }
    SortKeys keys;
    keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        keys.push_back(SortKey{foldedPrefix(textOf(i)), static_cast<std::uint32_t>(i)});
    }
    const auto less = [&textOf](const SortKey& a, const SortKey& b) {
        if (a.prefix != b.prefix) {
            return a.prefix < b.prefix;
        }
        return lessNoCase(textOf(a.index), textOf(b.index));
    };
    std::sort(keys.begin(), keys.end(), less);
    return keys;
}

}  // namespace pairsift::detail
