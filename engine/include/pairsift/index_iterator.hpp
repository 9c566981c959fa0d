// A forward iterator over a container that is read by index: what
// container[index] gives is what the iterator shows.
#pragma once

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace pairsift {

// Walks a container by holding a pointer to it and an index, and calls the container's operator[]
// on each dereference. The container must therefore stay at its address while iterators are in
// use. Elements may be made on the fly, as LineList's views are, so no pointer to one is offered.
template <typename Container>
class IndexIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using reference = decltype(std::declval<const Container&>()[std::size_t{0}]);
    using value_type = std::remove_cvref_t<reference>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;

    IndexIterator() = default;
    IndexIterator(const Container* container, std::size_t index) noexcept : container_(container), index_(index) {}
    reference operator*() const noexcept { return (*container_)[index_]; }
    IndexIterator& operator++() noexcept {
        ++index_;
        return *this;
    }
    IndexIterator operator++(int) noexcept {
        IndexIterator before = *this;
        ++index_;
        return before;
    }
    // Compares the index alone, so both iterators must come from the same container.
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) noexcept { return a.index_ == b.index_; }

private:
    const Container* container_ = nullptr;
    std::size_t index_ = 0;
};

}  // namespace pairsift
