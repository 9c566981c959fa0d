// The public face of the folded key: folding, order, equality, sorting.
#include "pairsift/case_folding.hpp"

#include <algorithm>

#include "folded_key.hpp"
#include "folded_order.hpp"

namespace pairsift {

std::string foldCase(std::string_view text) {
    std::string key(text);
    for (char& byte : key) {
        // Without the unsigned cast, bytes of 0x80 and above would be negative where char is
        // signed.
        byte = static_cast<char>(foldByte(static_cast<unsigned char>(byte)));
    }
    return key;
}

bool lessNoCase(std::string_view a, std::string_view b) noexcept {
    return detail::lessFolded(a, b);
}

bool equalNoCase(std::string_view a, std::string_view b) noexcept {
    return detail::equalFolded(a, b);
}

LineList sortedNoCase(const LineList& list) {
    // Sorts indices, not lines. Lines equal but for case land in no set order, as the sort is not
    // stable; more than 2^32 - 1 lines throw LimitError.
    const detail::SortKeys order = detail::orderNoCase(list.size(), [&list](std::size_t i) { return list[i]; });
    LineList sorted;
    sorted.reserve(list.size(), list.byteSize());
    for (const detail::SortKey& key : order) {
        sorted.push_back(list[key.index]);
    }
    return sorted;
}

}  // namespace pairsift
