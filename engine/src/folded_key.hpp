// The folded key of a line, eight bytes at a time: folding, loading,
// equality, order and the keyed hash. Nothing here makes a folded copy.
//
// Fast path, every platform: no folded key is stored, so the tally of
// 2 x 1M lines touches the lines once and keeps no second copy of them.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(_MSC_VER) && defined(_M_X64)
#include <intrin.h>
#endif

namespace pairsift::detail {

// A function inlined where it is called, with all that it calls: the
// compiler otherwise weighs inlining against the size of the whole unit,
// so that a change elsewhere in the unit can move code out of a hot loop.
#if defined(__GNUC__) || defined(__clang__)
#define PAIRSIFT_INLINED_WHOLE [[gnu::always_inline, gnu::flatten]] inline
#elif defined(_MSC_VER)
#define PAIRSIFT_INLINED_WHOLE __forceinline
#else
#define PAIRSIFT_INLINED_WHOLE inline
#endif

template <typename Word = std::uint64_t>
constexpr Word everyByte(std::uint8_t byte) noexcept {
    return static_cast<Word>(0x0101010101010101ULL) * byte;
}

// Folds A-Z in all bytes of a word at once; bytes of 0x80 and above never
// match. Exact, with no carry crossing a byte: both sums add at most 0x3F
// to the low seven bits of a byte (at most 0x7F), so each stays below 0x100
// and its top bit tells only whether that byte is at least 'A' (or above
// 'Z'); a byte whose own top bit is set is left out by the ~word term.
template <typename Word>
constexpr Word foldBytes(Word word) noexcept {
    const Word low7 = word & everyByte<Word>(0x7F);
    const Word atLeastA = low7 + everyByte<Word>(0x80 - 'A');
    const Word aboveZ = low7 + everyByte<Word>(0x80 - 'Z' - 1);
    const Word upper = atLeastA & ~aboveZ & ~word & everyByte<Word>(0x80);
    return word | static_cast<Word>(upper >> 2);
}

constexpr std::uint64_t foldWord(std::uint64_t word) noexcept {
    return foldBytes(word);
}

// Four bytes, for 32-bit processors: a 64-bit fold there takes pairs of
// registers and carries between them.
constexpr std::uint32_t foldHalfWord(std::uint32_t word) noexcept {
    return foldBytes(word);
}

inline std::uint64_t loadWord(const char* bytes) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

inline std::uint32_t loadHalf(const char* bytes) noexcept {
    std::uint32_t half = 0;
    std::memcpy(&half, bytes, sizeof half);
    return half;
}

inline std::uint64_t loadHalfWord(const char* bytes) noexcept {
    return loadHalf(bytes);
}

// All bytes of a text of 1 to 3 bytes: three single bytes, the same bytes
// giving the same word.
inline std::uint32_t loadFewBytes(const char* bytes, std::size_t count) noexcept {
    const auto byteAt = [bytes](std::size_t at) -> std::uint32_t { return static_cast<unsigned char>(bytes[at]); };
    return byteAt(0) | (byteAt(count / 2) << 8) | (byteAt(count - 1) << 16);
}

// All bytes of a text of 1 to 8 bytes, in fixed loads with no call to
// memcpy: two overlapping halves from 4 bytes on, three single bytes below.
// The same bytes give the same word, and the word covers every byte.
inline std::uint64_t loadShortText(const char* bytes, std::size_t count) noexcept {
    if (count >= 4) {
        return loadHalfWord(bytes) | (loadHalfWord(bytes + count - 4) << 32);
    }
    return loadFewBytes(bytes, count);
}

// The last bytes of a text that was taken word by word up to them: the last
// eight, overlapping, when the text has that many, else the whole text.
inline std::uint64_t loadTail(std::string_view text) noexcept {
    return text.size() >= 8 ? loadWord(text.data() + text.size() - 8) : loadShortText(text.data(), text.size());
}

// The bytes of a word in the other order.
inline std::uint64_t byteSwap(std::uint64_t word) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_bswap64(word);
#else
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) {
        swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFFU);
    }
    return swapped;
#endif
}

// Up to eight bytes, zero-padded, first byte most significant: comparing two
// such words as numbers compares the bytes in text order.
inline std::uint64_t loadBigEndian(const char* bytes, std::size_t count) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        if (count >= 8) {
            return byteSwap(loadWord(bytes));
        }
        if (count >= 4) {
            // The first four and the last four, overlapping on equal bytes.
            const std::uint64_t first = byteSwap(loadHalfWord(bytes)) >> 32;
            const std::uint64_t last = byteSwap(loadHalfWord(bytes + count - 4)) >> 32;
            return (first << 32) | (last << (64 - 8 * count));
        }
    }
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

// Eight folded bytes from `offset` on, zero-padded, first byte most significant.
inline std::uint64_t foldedWordAt(std::string_view text, std::size_t offset) noexcept {
    const std::size_t left = text.size() > offset ? text.size() - offset : 0;
    return foldWord(loadBigEndian(text.data() + offset, left < 8 ? left : 8));
}

// Byte-wise order of the folded texts, bytes unsigned, a prefix first.
inline bool lessFolded(std::string_view a, std::string_view b) noexcept {
    const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    for (; i + 8 <= shorter; i += 8) {
        const std::uint64_t wordA = foldWord(loadBigEndian(a.data() + i, 8));
        const std::uint64_t wordB = foldWord(loadBigEndian(b.data() + i, 8));
        if (wordA != wordB) {
            return wordA < wordB;
        }
    }
    for (; i < shorter; ++i) {
        // One byte as a word of its own folds as it would inside a word.
        const std::uint64_t byteA = foldWord(static_cast<unsigned char>(a[i]));
        const std::uint64_t byteB = foldWord(static_cast<unsigned char>(b[i]));
        if (byteA != byteB) {
            return byteA < byteB;
        }
    }
    return a.size() < b.size();
}

// Equal keys: same length, same folded bytes; a word of the processor's
// size at a time.
inline bool equalFolded(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    std::size_t i = 0;
    if constexpr (sizeof(void*) >= 8) {
        for (; i + 8 <= a.size(); i += 8) {
            if (foldWord(loadWord(a.data() + i)) != foldWord(loadWord(b.data() + i))) {
                return false;
            }
        }
        return i == a.size() || foldWord(loadTail(a)) == foldWord(loadTail(b));
    } else {
        for (; i + 4 <= a.size(); i += 4) {
            if (foldHalfWord(loadHalf(a.data() + i)) != foldHalfWord(loadHalf(b.data() + i))) {
                return false;
            }
        }
        // The last four bytes, overlapping, or the whole of a shorter text.
        const auto tail = [](std::string_view text) {
            return text.size() >= 4 ? loadHalf(text.data() + text.size() - 4) : loadFewBytes(text.data(), text.size());
        };
        return i == a.size() || foldHalfWord(tail(a)) == foldHalfWord(tail(b));
    }
}

// equalFolded with all of it inlined where it is called, whatever the
// compiler makes of the unit's size, for a loop that checks every line
// against its candidate.
PAIRSIFT_INLINED_WHOLE bool equalFoldedInline(std::string_view a, std::string_view b) noexcept {
    return equalFolded(a, b);
}

// The 128-bit product of a and b, its halves folded together by xor.
inline std::uint64_t multiplyFold(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
#elif defined(_MSC_VER) && defined(_M_X64)
    std::uint64_t high = 0;
    const std::uint64_t low = _umul128(a, b, &high);
    return low ^ high;
#else
    // Four 32-bit products, for compilers without a 128-bit type.
    const std::uint64_t aLow = a & 0xFFFFFFFFU;
    const std::uint64_t aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xFFFFFFFFU;
    const std::uint64_t bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFU) + (highLow & 0xFFFFFFFFU);
    const std::uint64_t low = (lowLow & 0xFFFFFFFFU) | (middle << 32);
    const std::uint64_t high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
    return low ^ high;
#endif
}

// Hash of the folded text under a secret key: texts with equal keys hash
// equal. For 64-bit processors: sixteen bytes a round, each round a full 64 x 64 multiply of two
// key-whitened words, so the output depends on the secret throughout and
// there is no seed-independent difference that cancels (the weakness of
// multiply-and-rotate hashes); without the secret, colliding texts cannot be
// computed in advance. Whatever gets through is bounded by the table.
inline std::uint64_t hashNoCase64(std::string_view text, std::uint64_t secret0, std::uint64_t secret1) noexcept {
    const char* bytes = text.data();
    std::size_t left = text.size();
    std::uint64_t hash = secret0 ^ (text.size() * 0x9E3779B97F4A7C15ULL);
    while (left > 16) {
        hash = multiplyFold(foldWord(loadWord(bytes)) ^ secret1, foldWord(loadWord(bytes + 8)) ^ hash);
        bytes += 16;
        left -= 16;
    }
    // The last 1 to 16 bytes: two words, overlapping when fewer than 16.
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (left > 8) {
        first = loadWord(bytes);
        second = loadWord(bytes + left - 8);
    } else if (left > 0) {
        first = loadShortText(bytes, left);
    }
    hash = multiplyFold(foldWord(first) ^ secret1, foldWord(second) ^ hash);
    return multiplyFold(hash ^ secret0, (text.size() ^ secret1) | 1U);
}

// One round of the 32-bit hash: the 64-bit product of two 32-bit halves,
// one instruction on a 32-bit processor, split back into the halves, each
// with its factor xored back in: a factor of zero would otherwise wipe out
// the other, and with it everything hashed so far.
inline void mixHalves(std::uint32_t& low, std::uint32_t& high) noexcept {
    const std::uint64_t product = std::uint64_t{low} * high;
    low ^= static_cast<std::uint32_t>(product);
    high ^= static_cast<std::uint32_t>(product >> 32);
}

// The same contract for 32-bit processors, where hashNoCase64's 64 x 64-bit
// product takes four multiplies: eight bytes a round, each round a 32 x 32-bit
// product of the two key-whitened halves of the state, which carries both
// the text so far and the secret.
inline std::uint64_t hashNoCase32(std::string_view text, std::uint64_t secret0, std::uint64_t secret1) noexcept {
    // Fixed odd constants under the secret keep the factors large however
    // many zero bits a secret has.
    const std::uint32_t key0 = static_cast<std::uint32_t>(secret0) ^ 0x53C5CA59U;
    const std::uint32_t key1 = static_cast<std::uint32_t>(secret0 >> 32) ^ 0x74743C1BU;
    const std::uint32_t key2 = static_cast<std::uint32_t>(secret1) ^ 0x9E3779B9U;
    const std::uint32_t key3 = static_cast<std::uint32_t>(secret1 >> 32) ^ 0x85EBCA6BU;
    const auto length = static_cast<std::uint32_t>(text.size());
    std::uint32_t low = key0 ^ length;
    std::uint32_t high = key1 ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(text.size()) >> 32);
    // Each half folded in a register of its own: the same bits as the
    // 64-bit fold of the eight bytes.
    const auto take = [&](std::uint32_t first, std::uint32_t second) {
        low ^= foldHalfWord(first) ^ key2;
        high ^= foldHalfWord(second) ^ key3;
        mixHalves(low, high);
    };
    const char* bytes = text.data();
    std::size_t left = text.size();
    while (left > 8) {
        take(loadHalf(bytes), loadHalf(bytes + 4));
        bytes += 8;
        left -= 8;
    }
    // The last 1 to 8 bytes as loadShortText takes them.
    if (left >= 4) {
        take(loadHalf(bytes), loadHalf(bytes + left - 4));
    } else {
        take(left > 0 ? loadFewBytes(bytes, left) : 0, 0);
    }
    low ^= key0 ^ length;
    high ^= key1;
    mixHalves(low, high);
    // A product's high half leans to small numbers: each half is spread
    // over all its values by a bijection (MurmurHash3's finaliser).
    const auto spread = [](std::uint32_t half) {
        half ^= half >> 16;
        half *= 0x85EBCA6BU;
        half ^= half >> 13;
        half *= 0xC2B2AE35U;
        return half ^ (half >> 16);
    };
    return (std::uint64_t{spread(high ^ key2)} << 32) | spread(low ^ key3);
}

// The keyed hash of the processor's word size. The two give different
// hashes; nothing but the table's layout depends on them.
inline std::uint64_t hashNoCase(std::string_view text, std::uint64_t secret0, std::uint64_t secret1) noexcept {
    if constexpr (sizeof(void*) >= 8) {
        return hashNoCase64(text, secret0, secret1);
    } else {
        return hashNoCase32(text, secret0, secret1);
    }
}

}  // namespace pairsift::detail
