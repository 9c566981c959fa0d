// An in-memory document split into lines the way the editor component does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

[[nodiscard]] std::uint64_t countLines(std::string_view text, LineBreaks breaks = LineBreaks::editor) noexcept;

}  // namespace pairsift
