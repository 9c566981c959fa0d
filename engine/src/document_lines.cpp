// Splitting an in-memory document into lines, editor style.
//
// Fast path, every platform: the line-end search reads sixteen bytes at a
// time where there is SSE2, a word at a time elsewhere (forEachLineEndByte),
// never byte by byte. Whole texts are split in one pass instead
// (forEachLine).
#include "pairsift/document_lines.hpp"

#include <algorithm>
#include <cstring>

namespace pairsift {

std::size_t nextLineStart(std::string_view text, std::size_t begin) noexcept {
    begin = std::min(begin, text.size());
    std::size_t end = text.size();
    detail::forEachLineEndByte(text.substr(begin), [&](std::size_t at) {
        end = begin + at;
        return false;
    });
    if (end == text.size()) {
        return end;
    }
    return text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? end + 2 : end + 1;
}

std::size_t nextRecordStart(std::string_view text, std::size_t begin) noexcept {
    if (begin >= text.size()) {
        return text.size();
    }
    const void* const found = std::memchr(text.data() + begin, '\0', text.size() - begin);
    return found == nullptr ? text.size() : static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
}

bool isLineStart(std::string_view text, std::size_t at, LineBreaks breaks) noexcept {
    if (at == 0 || at >= text.size()) {
        return true;
    }
    const char before = text[at - 1];
    if (breaks == LineBreaks::nul) {
        return before == '\0';
    }
    return before == '\n' || (before == '\r' && text[at] != '\n');
}

std::uint64_t countLines(std::string_view text, LineBreaks breaks) noexcept {
    if (breaks == LineBreaks::nul) {
        return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\0')) + 1;
    }
    // Every LF ends a line, and so does every CR that no LF follows.
    std::uint64_t count = 0;
    detail::forEachLineEndByte(text, [&](std::size_t at) {
        if (text[at] == '\n' || at + 1 == text.size() || text[at + 1] != '\n') {
            ++count;
        }
        return true;
    });
    return count + 1;
}

std::uint64_t meanLineLength(std::string_view sample, LineBreaks breaks) noexcept {
    return std::max<std::uint64_t>(sample.size() / countLines(sample, breaks), 1);
}

DocumentLines::DocumentLines(std::string_view text, LineBreaks breaks) noexcept
    : text_(text), breaks_(breaks), lineCount_(countLines(text, breaks)), cachedEnd_(nextLineStart(text, 0, breaks)) {}

std::string_view DocumentLines::line(std::uint64_t index) noexcept {
    if (index >= lineCount_) {
        return {};
    }
    if (index < cachedIndex_) {
        cachedIndex_ = 0;
        cachedBegin_ = 0;
        cachedEnd_ = nextLineStart(text_, 0, breaks_);
    }
    while (cachedIndex_ < index) {
        cachedBegin_ = cachedEnd_;
        cachedEnd_ = nextLineStart(text_, cachedBegin_, breaks_);
        ++cachedIndex_;
    }
    return text_.substr(cachedBegin_, cachedEnd_ - cachedBegin_);
}

}  // namespace pairsift
