// An in-memory document split into lines the way the editor component does.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#endif

namespace pairsift {

// What ends a line: the editor's line ends, or (as `sort -z` reads its
// input) a NUL byte only, CR and LF being ordinary bytes.
enum class LineBreaks { editor, nul };

// Lines end after "\r\n", after "\n" or after a lone "\r", and keep their
// line end; what follows the last line end (maybe nothing) is the last line.
// An empty text is one line of no bytes. With LineBreaks::nul, lines end
// after each NUL instead.
class DocumentLines {
public:
    explicit DocumentLines(std::string_view text, LineBreaks breaks = LineBreaks::editor) noexcept;

    [[nodiscard]] std::uint64_t lineCount() const noexcept { return lineCount_; }

    // Reading forward, or the same line again, costs O(line length); going
    // back restarts from the top.
    [[nodiscard]] std::string_view line(std::uint64_t index) noexcept;

    // The line source shape that the block reader takes.
    void operator()(std::uint64_t index, std::string& buffer) { buffer.assign(line(index)); }

private:
    std::string_view text_;
    LineBreaks breaks_ = LineBreaks::editor;
    std::uint64_t lineCount_ = 1;
    std::uint64_t cachedIndex_ = 0;
    std::size_t cachedBegin_ = 0;
    std::size_t cachedEnd_ = 0;
};

// Offset just past the line end of the line starting at `begin`.
[[nodiscard]] std::size_t nextLineStart(std::string_view text, std::size_t begin) noexcept;

// Offset just past the NUL that ends the record starting at `begin`.
[[nodiscard]] std::size_t nextRecordStart(std::string_view text, std::size_t begin) noexcept;

// The start of the next line under either rule: the one line finder that
// every reader of a text calls.
[[nodiscard]] inline std::size_t nextLineStart(std::string_view text, std::size_t begin, LineBreaks breaks) noexcept {
    return breaks == LineBreaks::nul ? nextRecordStart(text, begin) : nextLineStart(text, begin);
}

// Whether a line starts at `at`: at the text's start or end, just past an
// LF, or past a CR that no LF follows; with LineBreaks::nul, just past a NUL.
[[nodiscard]] bool isLineStart(std::string_view text, std::size_t at, LineBreaks breaks) noexcept;

// Whether the line that ends at `end` (its line end's last byte before it)
// ends there whatever bytes may follow the text: not after a CR, which an LF
// may follow, nor where the text ends without a line end.
[[nodiscard]] constexpr bool lineEndIsFinal(std::string_view text, std::size_t end, LineBreaks breaks) noexcept {
    return end > 0 && text[end - 1] == (breaks == LineBreaks::nul ? '\0' : '\n');
}

[[nodiscard]] std::uint64_t countLines(std::string_view text, LineBreaks breaks = LineBreaks::editor) noexcept;

// How much of a text's start an estimate of its line length reads.
inline constexpr std::size_t lineSampleSize = std::size_t{1} << 20;

// The mean length of the lines of `sample` (at least 1), by which the
// tool's memory budget estimates the lines of an input it has not read.
[[nodiscard]] std::uint64_t meanLineLength(std::string_view sample, LineBreaks breaks = LineBreaks::editor) noexcept;

namespace detail {

// 0x80 in each byte of the word that is zero, and nothing else: exact.
constexpr std::uint64_t zeroBytes(std::uint64_t word) noexcept {
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    return ~(((word & low7) + low7) | word | low7);
}

// Marks on the bytes of a word that are CR or LF.
constexpr std::uint64_t lineEndBytes(std::uint64_t word) noexcept {
    return zeroBytes(word ^ 0x0A0A0A0A0A0A0A0AULL) | zeroBytes(word ^ 0x0D0D0D0D0D0D0D0DULL);
}

// Where the processor has 16-byte vectors, marks on the CR and LF bytes of
// sixteen bytes, bit i for byte i.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
inline std::uint32_t lineEndMask16(const char* bytes) noexcept {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i ends =
        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(block, _mm_set1_epi8('\r')));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(ends));
}
constexpr bool hasLineEndMask16 = true;
#else
inline std::uint32_t lineEndMask16(const char*) noexcept {
    return 0;
}
constexpr bool hasLineEndMask16 = false;
#endif

// Calls found(at) for the offset of every CR and LF of the text, in order,
// sixteen or eight bytes at a time; found returns false to stop.
template <typename Found>
void forEachLineEndByte(std::string_view text, const Found& found) {
    std::size_t at = 0;
    if constexpr (hasLineEndMask16) {
        for (; at + 16 <= text.size(); at += 16) {
            for (std::uint32_t marks = lineEndMask16(text.data() + at); marks != 0; marks &= marks - 1) {
                if (!found(at + static_cast<std::size_t>(std::countr_zero(marks)))) {
                    return;
                }
            }
        }
    } else if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= text.size(); at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, sizeof word);
            for (std::uint64_t marks = lineEndBytes(word); marks != 0; marks &= marks - 1) {
                if (!found(at + static_cast<std::size_t>(std::countr_zero(marks)) / 8)) {
                    return;
                }
            }
        }
    }
    for (; at < text.size(); ++at) {
        if ((text[at] == '\n' || text[at] == '\r') && !found(at)) {
            return;
        }
    }
}

}  // namespace detail

// Calls onLine(line) for every line of the text in order, its line end
// left out, as DocumentLines splits them (the last line may be empty);
// onLine returns false to stop. One pass over the text, however long its
// lines.
template <typename OnLine>
void forEachLine(std::string_view text, LineBreaks breaks, const OnLine& onLine) {
    std::size_t start = 0;
    if (breaks == LineBreaks::nul) {
        while (start < text.size()) {
            const void* const found = std::memchr(text.data() + start, '\0', text.size() - start);
            if (found == nullptr) {
                break;
            }
            const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
            if (!onLine(text.substr(start, end - start))) {
                return;
            }
            start = end + 1;
        }
        onLine(text.substr(start));
        return;
    }
    bool stopped = false;
    detail::forEachLineEndByte(text, [&](std::size_t at) {
        if (at < start) {
            return true;  // the LF of a CR LF
        }
        if (!onLine(text.substr(start, at - start))) {
            stopped = true;
            return false;
        }
        start = at + 1;
        if (text[at] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
        return true;
    });
    if (!stopped) {
        onLine(text.substr(start));
    }
}

}  // namespace pairsift
