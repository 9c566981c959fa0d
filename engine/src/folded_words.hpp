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

inline std::uint64_t loadHalfWord(const char* bytes) noexcept {
    std::uint32_t half = 0;
    std::memcpy(&half, bytes, sizeof half);
    return half;
}

// All bytes of a text of 1 to 8 bytes, in fixed loads with no call to
// memcpy: two overlapping halves from 4 bytes on, three single bytes below.
// The same bytes give the same word, and the word covers every byte.
inline std::uint64_t loadShortText(const char* bytes, std::size_t count) noexcept {
    if (count >= 4) {
        return loadHalfWord(bytes) | (loadHalfWord(bytes + count - 4) << 32);
    }
    const auto byteAt = [bytes](std::size_t at) -> std::uint64_t { return static_cast<unsigned char>(bytes[at]); };
    return byteAt(0) | (byteAt(count / 2) << 8) | (byteAt(count - 1) << 16);
}

// The last bytes of a text that was taken word by word up to them: the last
// eight, overlapping, when the text has that many, else the whole text.
inline std::uint64_t loadTail(std::string_view text) noexcept {
    return text.size() >= 8 ? loadWord(text.data() + text.size() - 8) : loadShortText(text.data(), text.size());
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
        hash = (hash ^ foldWord(loadTail(text))) * 0x9DDFEA08EB382D69ULL;
    }
    return mixBits(hash);
}

}  // namespace pairsift::detail
