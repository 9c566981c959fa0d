// Splitting an in-memory document into lines, editor style.
#include "pairsift/document_lines.hpp"

#include <algorithm>
#include <cstring>

#include "pairsift/report_writer.hpp"

namespace pairsift {

std::size_t nextLineStart(std::string_view text, std::size_t begin) noexcept {
    for (std::size_t at = begin; at < text.size(); ++at) {
        const char byte = text[at];
        if (byte == '\n') {
            return at + 1;
        }
        if (byte == '\r') {
            return (at + 1 < text.size() && text[at + 1] == '\n') ? at + 2 : at + 1;
        }
    }
    return text.size();
}

std::uint64_t countLines(std::string_view text) noexcept {
    // Every LF ends a line, and so does every CR that no LF follows.
    auto count = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    while (at != end) {
        const void* found = std::memchr(at, '\r', static_cast<std::size_t>(end - at));
        if (found == nullptr) {
            break;
        }
        at = static_cast<const char*>(found) + 1;
        if (at == end || *at != '\n') {
            ++count;
        }
    }
    return count + 1;
}

DocumentLines::DocumentLines(std::string_view text) noexcept : text_(text), lineCount_(countLines(text)) {}

std::string_view DocumentLines::line(std::uint64_t index) noexcept {
    if (index >= lineCount_) {
        return {};
    }
    if (index < cachedIndex_) {
        cachedIndex_ = 0;
        cachedBegin_ = 0;
    }
    while (cachedIndex_ < index) {
        cachedBegin_ = nextLineStart(text_, cachedBegin_);
        ++cachedIndex_;
    }
    return text_.substr(cachedBegin_, nextLineStart(text_, cachedBegin_) - cachedBegin_);
}

std::string reportFor(std::string_view document) {
    DocumentLines lines(document);
    std::string report;
    TextAppender writer{report};
    runComparison(lines, lines.lineCount(), writer);
    return report;
}

}  // namespace pairsift
