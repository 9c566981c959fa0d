// Eight bytes at a time: loading, folding and hashing case-folded text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace pairsift::detail {

constexpr std::uint64_t everyByte(std::uint8_t byte) noexcept {
    return 0x0101010101010101ULL * byte;
}

// Folds A-Z in all eight bytes at once; bytes of 0x80 and above never match.
constexpr std::uint64_t foldWord(std::uint64_t word) noexcept {
    const std::uint64_t low7 = word & everyByte(0x7F);
    const std::uint64_t atLeastA = low7 + everyByte(0x80 - 'A');
    const std::uint64_t aboveZ = low7 + everyByte(0x80 - 'Z' - 1);
    const std::uint64_t upper = atLeastA & ~aboveZ & ~word & everyByte(0x80);
    return word | (upper >> 2);
}

inline std::uint64_t loadWord(const char* bytes) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Up to eight bytes, zero-padded, in the machine's order.
inline std::uint64_t loadPartialWord(const char* bytes, std::size_t count) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, count);
    return word;
}

// Up to eight bytes, zero-padded, first byte most significant: comparing two
// such words as numbers compares the bytes in text order.
inline std::uint64_t loadBigEndian(const char* bytes, std::size_t count) noexcept {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint64_t byte = i < count ? static_cast<unsigned char>(bytes[i]) : 0U;
        word = (word << 8) | byte;
    }
    return word;
}

// The first eight folded bytes as a sortable number.
inline std::uint64_t foldedPrefix(std::string_view text) noexcept {
    return foldWord(loadBigEndian(text.data(), text.size() < 8 ? text.size() : 8));
}

inline std::uint64_t mixBits(std::uint64_t value) noexcept {
    value ^= value >> 33;
    value *= 0xFF51AFD7ED558CCDULL;
    value ^= value >> 33;
    value *= 0xC4CEB9FE1A85EC53ULL;
    value ^= value >> 33;
    return value;
}

// Hash of the folded text: texts with equal keys hash equal.
inline std::uint64_t hashNoCase(std::string_view text) noexcept {
    std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ text.size();
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        hash = (hash ^ foldWord(loadWord(bytes))) * 0x9DDFEA08EB382D69ULL;
        hash ^= hash >> 29;
        bytes += 8;
        left -= 8;
    }
    if (left > 0) {
        hash = (hash ^ foldWord(loadPartialWord(bytes, left))) * 0x9DDFEA08EB382D69ULL;
    }
    return mixBits(hash);
}

}  // namespace pairsift::detail
