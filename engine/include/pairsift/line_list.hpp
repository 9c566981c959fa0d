// An ordered list of byte-string lines: views over bytes that the list keeps
// in blocks of its own, or over bytes that outlive it (a document in memory).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "pairsift/large_allocator.hpp"

namespace pairsift {

// Move-only: its views point into its own blocks, which a copy would not own.
// Blocks are never reallocated, so a million short lines cost neither a
// string each nor copies of everything while the list grows.
class LineList {
public:
    using const_iterator = const std::string_view*;

    LineList() = default;
    LineList(std::initializer_list<std::string_view> lines);
    LineList(LineList&& other) noexcept;
    LineList& operator=(LineList&& other) noexcept;
    LineList(const LineList&) = delete;
    LineList& operator=(const LineList&) = delete;
    ~LineList();

    // Room for that many lines and bytes, so that filling allocates nothing.
    void reserve(std::size_t lineCount, std::size_t byteCount);

    // Copies the bytes into the list.
    void push_back(std::string_view line);
    // Keeps only a view: the bytes must stay in place while the list lives.
    void push_back_borrowed(std::string_view line) {
        lines_.push_back(line);
        byteSize_ += line.size();
    }

    [[nodiscard]] std::size_t size() const noexcept { return lines_.size(); }
    [[nodiscard]] bool empty() const noexcept { return lines_.empty(); }
    // Bytes of all lines together, without separators.
    [[nodiscard]] std::size_t byteSize() const noexcept { return byteSize_; }

    std::string_view operator[](std::size_t index) const noexcept { return lines_[index]; }
    [[nodiscard]] const_iterator begin() const noexcept { return lines_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return lines_.end(); }

    friend bool operator==(const LineList& a, const LineList& b) noexcept;

private:
    struct Block {
        char* bytes;
        std::size_t size;
    };

    char* room(std::size_t bytes);
    void release() noexcept;

    GrowingArray<std::string_view> lines_;
    std::vector<Block> blocks_;
    char* free_ = nullptr;
    std::size_t freeSize_ = 0;
    std::size_t byteSize_ = 0;
};

}  // namespace pairsift
