// Copying a line's few bytes in place: where the C runtime's copy is a call
// through a library (on Windows), it costs several times the copy of a
// short line itself, and a run copies each line two or three times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pairsift::detail {

// Copies `count` bytes between blocks that do not overlap; up to sixteen
// bytes as two loads and two stores that may overlap each other.
inline void copyShort(char* to, const char* from, std::size_t count) noexcept {
    const auto pair = [&](auto word) {
        constexpr std::size_t width = sizeof(word);
        decltype(word) tail{};
        std::memcpy(&word, from, width);
        std::memcpy(&tail, from + count - width, width);
        std::memcpy(to, &word, width);
        std::memcpy(to + count - width, &tail, width);
    };
    if (count > 16) {
        std::memcpy(to, from, count);
    } else if (count >= 8) {
        pair(std::uint64_t{});
    } else if (count >= 4) {
        pair(std::uint32_t{});
    } else if (count >= 2) {
        pair(std::uint16_t{});
    } else if (count == 1) {
        *to = *from;
    }
}

}  // namespace pairsift::detail
