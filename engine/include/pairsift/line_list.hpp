// An ordered list of byte-string lines: kept in one arena of its own, or as
// views into bytes that outlive it (a document in memory).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "pairsift/growing_array.hpp"
#include "pairsift/index_iterator.hpp"

namespace pairsift {

// A line costs 8 bytes besides its text: its offset from the list's base
// (the arena, or the text it borrows from) and its length, packed. A million
// short lines thus cost neither a string each nor a 16-byte view each.
// A list that is only ever written whole costs nothing besides its text
// (LineIndex::none). Move-only: a copy would point into an arena it does
// not own.
enum class LineIndex : std::uint8_t {
    kept,  // each line can be looked up
    none,  // only the lines' count and their text with ends (textWithEnds)
};

class LineList {
public:
    using const_iterator = IndexIterator<LineList>;

    LineList() = default;
    LineList(std::initializer_list<std::string_view> lines);
    LineList(LineList&& other) noexcept { swap(other); }
    LineList& operator=(LineList&& other) noexcept {
        LineList taken(std::move(other));
        swap(taken);
        return *this;
    }
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;
    ~LineList() = default;

    // An empty list that will keep no index of its lines: they can then only
    // be read together, through textWithEnds; they are copied in as by
    // push_back, never borrowed.
    explicit LineList(LineIndex index) noexcept : indexed_(index == LineIndex::kept) {}

    // Room for that many lines and bytes, so that filling allocates nothing.
    void reserve(std::size_t lineCount, std::size_t byteCount);

    // Copies the bytes into the list.
    void push_back(std::string_view line) { push_back(line, {}); }
    // Copies the bytes into the list, followed there by `end`, which is not
    // part of the line: a list whose every line is followed by the same end
    // holds them as one text, ready to be written whole (textWithEnds).
    void push_back(std::string_view line, std::string_view end);
    // Lays a line out in the list: write(at) fills at most `most` bytes
    // from `at` and returns where it stopped; `end` follows, as above.
    template <typename Write>
    void push_back_written(std::size_t most, std::string_view end, const Write& write) {
        noteEnd(end);
        const std::size_t offset = arena_.size();
        char* const room = arena_.extend(most + end.size());
        char* const stop = write(room);
        std::copy(end.begin(), end.end(), stop);
        const auto length = static_cast<std::size_t>(stop - room);
        arena_.truncate(offset + length + end.size());
        addSpan(offset, length);
    }
    // Keeps only a view: the bytes must stay in place while the list lives.
    // (A list that cannot borrow a line, such as one that already owns its
    // lines, copies it instead.)
    void push_back_borrowed(std::string_view line);

    // The bytes the list owns, taken out, and the list left empty: views
    // into them stay valid while the returned array lives (a borrowing list
    // owns none).
    [[nodiscard]] GrowingArray<char> takeText() && noexcept {
        GrowingArray<char> text = std::move(arena_);
        LineList emptied;
        swap(emptied);
        return text;
    }

    [[nodiscard]] std::size_t size() const noexcept { return count_; }
    [[nodiscard]] bool empty() const noexcept { return count_ == 0; }
    [[nodiscard]] bool indexed() const noexcept { return indexed_; }
    // Bytes of all lines together, without separators.
    [[nodiscard]] std::size_t byteSize() const noexcept { return byteSize_; }

    // The lines as one text, each followed by `end`, when the list holds them
    // so (every line copied in with that end); otherwise nothing.
    [[nodiscard]] std::optional<std::string_view> textWithEnds(std::string_view end) const noexcept {
        if (borrowing_ || !sameEnds_ || (count_ != 0 && end != std::string_view(end_.data(), endSize_))) {
            return std::nullopt;
        }
        return std::string_view(arena_.data(), arena_.size());
    }

    // The lines one by one: for a list with its index only.
    std::string_view operator[](std::size_t index) const noexcept {
        const std::uint64_t span = spans_[index];
        std::size_t length = static_cast<std::size_t>(span & lengthMask);
        if (length == lengthMask) {
            length = longLength(index);
        }
        return {base() + (span >> lengthBits), length};
    }

    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size()}; }

    // Line by line, as operator[]: for lists with their index.
    friend bool operator==(const LineList& a, const LineList& b) noexcept;

private:
    static constexpr unsigned lengthBits = 24;
    static constexpr std::uint64_t lengthMask = (std::uint64_t{1} << lengthBits) - 1;
    static constexpr std::uint64_t offsetLimit = std::uint64_t{1} << (64 - lengthBits);

    void swap(LineList& other) noexcept {
        std::swap(spans_, other.spans_);
        std::swap(arena_, other.arena_);
        longLengths_.swap(other.longLengths_);
        std::swap(borrowedBase_, other.borrowedBase_);
        std::swap(borrowing_, other.borrowing_);
        std::swap(byteSize_, other.byteSize_);
        std::swap(count_, other.count_);
        std::swap(indexed_, other.indexed_);
        std::swap(end_, other.end_);
        std::swap(endSize_, other.endSize_);
        std::swap(sameEnds_, other.sameEnds_);
    }
    [[nodiscard]] const char* base() const noexcept { return borrowing_ ? borrowedBase_ : arena_.data(); }
    [[nodiscard]] std::size_t longLength(std::size_t index) const noexcept;
    void addSpan(std::uint64_t offset, std::size_t length);
    void copyBorrowedLines();
    // Ready to copy a line in with `end` after it.
    void noteEnd(std::string_view end);

    GrowingArray<std::uint64_t> spans_;
    GrowingArray<char> arena_;
    // Lengths of 16 MiB and more, by line index, in ascending order.
    std::vector<std::pair<std::size_t, std::size_t>> longLengths_;
    const char* borrowedBase_ = nullptr;
    bool borrowing_ = false;
    std::size_t byteSize_ = 0;
    std::size_t count_ = 0;
    bool indexed_ = true;
    // The end that follows every line in the arena, while they all have one.
    std::array<char, 2> end_{};
    std::size_t endSize_ = 0;
    bool sameEnds_ = true;
};

}  // namespace pairsift
