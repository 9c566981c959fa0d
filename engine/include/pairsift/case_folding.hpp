// ASCII-only case folding and the case-insensitive order of entries.
#pragma once

#include <string>
#include <string_view>

#include "pairsift/line_list.hpp"

namespace pairsift {

// A to Z become a to z; every other byte, 0x80 and above too, stays.
[[nodiscard]] constexpr unsigned char foldByte(unsigned char byte) noexcept {
    return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

// The tally key of a line: same length, letters folded.
[[nodiscard]] std::string foldCase(std::string_view text);

// Byte-wise comparison of the folded texts, bytes taken as unsigned; a folded
// prefix sorts first.
[[nodiscard]] bool lessNoCase(std::string_view a, std::string_view b) noexcept;

// True when the two texts have the same key.
[[nodiscard]] bool equalNoCase(std::string_view a, std::string_view b) noexcept;

// A copy of the list in ascending lessNoCase order.
[[nodiscard]] LineList sortedNoCase(const LineList& list);

}  // namespace pairsift
