// Case folding and the order of entries, a word at a time where possible.
#include "pairsift/case_folding.hpp"

#include <algorithm>

#include "folded_order.hpp"
#include "folded_words.hpp"

namespace pairsift {

std::string foldCase(std::string_view text) {
    std::string key(text);
    for (char& byte : key) {
        byte = static_cast<char>(foldByte(static_cast<unsigned char>(byte)));
    }
    return key;
}

bool lessNoCase(std::string_view a, std::string_view b) noexcept {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t i = 0;
    for (; i + 8 <= shorter; i += 8) {
        const std::uint64_t wordA = detail::foldWord(detail::loadBigEndian(a.data() + i, 8));
        const std::uint64_t wordB = detail::foldWord(detail::loadBigEndian(b.data() + i, 8));
        if (wordA != wordB) {
            return wordA < wordB;
        }
    }
    for (; i < shorter; ++i) {
        const unsigned char byteA = foldByte(static_cast<unsigned char>(a[i]));
        const unsigned char byteB = foldByte(static_cast<unsigned char>(b[i]));
        if (byteA != byteB) {
            return byteA < byteB;
        }
    }
    return a.size() < b.size();
}

bool equalNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    std::size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        if (detail::foldWord(detail::loadWord(a.data() + i)) != detail::foldWord(detail::loadWord(b.data() + i))) {
            return false;
        }
    }
    return i == a.size() || detail::foldWord(detail::loadTail(a)) == detail::foldWord(detail::loadTail(b));
}

LineList sortedNoCase(const LineList& list) {
    const detail::SortKeys order = detail::orderNoCase(list.size(), [&list](std::size_t i) { return list[i]; });
    LineList sorted;
    sorted.reserve(list.size(), list.byteSize());
    for (const detail::SortKey& key : order) {
        sorted.push_back(list[key.index]);
    }
    return sorted;
}

}  // namespace pairsift
