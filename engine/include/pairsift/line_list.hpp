// An ordered list of byte-string lines stored back to back in one arena.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace pairsift {

// One heap block for all bytes instead of one string per line: a million
// short entries would otherwise cost a million allocations.
class LineList {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const LineList* list, std::size_t index) noexcept : list_(list), index_(index) {}
        std::string_view operator*() const noexcept { return (*list_)[index_]; }
        const_iterator& operator++() noexcept {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) noexcept {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept {
            return a.index_ == b.index_;
        }

    private:
        const LineList* list_ = nullptr;
        std::size_t index_ = 0;
    };

    LineList() = default;
    LineList(std::initializer_list<std::string_view> lines) {
        for (const std::string_view line : lines) {
            push_back(line);
        }
    }

    void reserve(std::size_t lineCount, std::size_t byteCount) {
        ends_.reserve(lineCount);
        bytes_.reserve(byteCount);
    }
    void push_back(std::string_view line) {
        bytes_.append(line);
        ends_.push_back(bytes_.size());
    }

    [[nodiscard]] std::size_t size() const noexcept { return ends_.size(); }
    [[nodiscard]] bool empty() const noexcept { return ends_.empty(); }
    // Bytes of all lines together, without separators.
    [[nodiscard]] std::size_t byteSize() const noexcept { return bytes_.size(); }

    std::string_view operator[](std::size_t index) const noexcept {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return {bytes_.data() + begin, ends_[index] - begin};
    }

    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size()}; }

    friend bool operator==(const LineList&, const LineList&) = default;

private:
    std::string bytes_;
    std::vector<std::size_t> ends_;
};

}  // namespace pairsift
