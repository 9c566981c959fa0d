// Packed spans behind LineList.
#include "pairsift/line_list.hpp"

#include <algorithm>
#include <stdexcept>

#include "pairsift/limit_error.hpp"
#include "short_copy.hpp"

namespace pairsift {

LineList::LineList(std::initializer_list<std::string_view> lines) {
    for (const std::string_view line : lines) {
        push_back(line);
    }
}

// Borrowed lines take no room in the arena, so only the spans are reserved for them.
void LineList::reserve(std::size_t lineCount, std::size_t byteCount) {
    if (indexed_) {
        spans_.reserve(lineCount);
    }
    if (!borrowing_) {
        arena_.reserve(byteCount);
    }
}

// A binary search works because addSpan appends these pairs in rising line order. The index must
// belong to a line with an entry, since the result is read unchecked.
std::size_t LineList::longLength(std::size_t index) const noexcept {
    const auto found =
        std::lower_bound(longLengths_.begin(), longLengths_.end(), std::pair<std::size_t, std::size_t>{index, 0});
    return found->second;
}

void LineList::addSpan(std::uint64_t offset, std::size_t length) {
    if (offset >= offsetLimit) {
        throw LimitError();
    }
    if (indexed_) {
        // A length equal to the mask goes into the side list too, because that value in a span
        // means "look it up".
        if (length >= lengthMask) {
            longLengths_.emplace_back(count_, length);
        }
        spans_.push_back((offset << lengthBits) | std::min<std::uint64_t>(length, lengthMask));
    }
    ++count_;
    byteSize_ += length;
}

// From views to copies: the list then owns all its lines.
void LineList::copyBorrowedLines() {
    GrowingArray<std::uint64_t> borrowed = std::move(spans_);
    std::vector<std::pair<std::size_t, std::size_t>> longBorrowed = std::move(longLengths_);
    const char* const from = borrowedBase_;
    const std::size_t bytes = byteSize_;
    spans_ = GrowingArray<std::uint64_t>();
    // One more for the line whose arrival forced the copying.
    spans_.reserve(borrowed.size() + 1);
    longLengths_.clear();
    arena_.clear();
    arena_.reserve(bytes);
    byteSize_ = 0;
    count_ = 0;
    // Cleared before the loop, or push_back would come back here through noteEnd.
    borrowing_ = false;
    borrowedBase_ = nullptr;
    std::size_t nextLong = 0;
    for (std::size_t i = 0; i < borrowed.size(); ++i) {
        std::size_t length = static_cast<std::size_t>(borrowed[i] & lengthMask);
        if (length == lengthMask) {
            length = longBorrowed[nextLong++].second;
        }
        push_back(std::string_view(from + (borrowed[i] >> lengthBits), length));
    }
}

// The first line sets the common end; a later different one, say "\r\n" after "\n", clears
// sameEnds_.
void LineList::noteEnd(std::string_view end) {
    if (borrowing_) {
        copyBorrowedLines();
    }
    if (count_ == 0 && end.size() <= end_.size()) {
        std::copy(end.begin(), end.end(), end_.begin());
        endSize_ = end.size();
    } else if (end != std::string_view(end_.data(), endSize_)) {
        sameEnds_ = false;
    }
}

void LineList::push_back(std::string_view line, std::string_view end) {
    // Must precede reading the arena's size, as it may refill the arena with lines borrowed so
    // far.
    noteEnd(end);
    const std::size_t offset = arena_.size();
    char* const room = arena_.extend(line.size() + end.size());
    detail::copyShort(room, line.data(), line.size());
    detail::copyShort(room + line.size(), end.data(), end.size());
    // The span leaves out the end: "ab" with "\n" takes three arena bytes but adds two to
    // byteSize_.
    addSpan(offset, line.size());
}

// Offsets count from the first line's address, so a line before it or too far behind it turns the
// whole list into copies. While borrowing, the caller's text must outlive the list's use.
void LineList::push_back_borrowed(std::string_view line) {
    if (indexed_ && count_ == 0 && arena_.size() == 0 && line.data() != nullptr) {
        borrowing_ = true;
        borrowedBase_ = line.data();
    }
    const auto at = reinterpret_cast<std::uintptr_t>(line.data());
    const auto start = reinterpret_cast<std::uintptr_t>(borrowedBase_);
    if (!borrowing_ || at < start || at - start >= offsetLimit) {
        push_back(line);
        return;
    }
    addSpan(at - start, line.size());
}

bool operator==(const LineList& a, const LineList& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace pairsift
