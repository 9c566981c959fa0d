// A growable array in fixed chunks of the large-block allocator's memory:
// it never holds room for more than one chunk beyond its values, and
// growing never copies them, wherever pages cannot move.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "pairsift/index_iterator.hpp"
#include "pairsift/large_allocator.hpp"

namespace pairsift {

// Values stay where they are once their chunk is full. Every chunk but the
// last is full; the last grows by doubling until it is, so that a small
// array stays small, and shrinkToFit gives back what it holds beyond.
template <typename T>
class ChunkedArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // 2^18 values a chunk: 6 MiB for 24-byte values, three huge pages.
    static constexpr unsigned chunkBits = 18;
    static constexpr std::size_t chunkSize = std::size_t{1} << chunkBits;

    using const_iterator = IndexIterator<ChunkedArray>;

    ChunkedArray() = default;
    ChunkedArray(ChunkedArray&& other) noexcept
        : chunks_(std::move(other.chunks_)),
          size_(std::exchange(other.size_, 0)),
          lastCapacity_(std::exchange(other.lastCapacity_, 0)) {
        other.chunks_.clear();
    }
    ChunkedArray& operator=(ChunkedArray&& other) noexcept {
        ChunkedArray taken(std::move(other));
        std::swap(chunks_, taken.chunks_);
        std::swap(size_, taken.size_);
        std::swap(lastCapacity_, taken.lastCapacity_);
        return *this;
    }
    ChunkedArray(const ChunkedArray&) = delete;
    ChunkedArray& operator=(const ChunkedArray&) = delete;
    ~ChunkedArray() {
        for (std::size_t chunk = 0; chunk < chunks_.size(); ++chunk) {
            detail::deallocateLarge(chunks_[chunk], capacityOf(chunk) * sizeof(T));
        }
    }

    // Room for the first `count` values at once, up to a chunk: a hint that
    // saves the first chunk its doublings.
    void reserve(std::size_t count) {
        const std::size_t first = std::min(count, chunkSize);
        if (chunks_.empty() && first > 0) {
            addChunk(first);
        } else if (chunks_.size() == 1 && first > lastCapacity_) {
            resizeLast(first);
        }
    }

    // The last chunk cut down to the values it holds.
    void shrinkToFit() {
        if (!chunks_.empty()) {
            const std::size_t used = size_ - (chunks_.size() - 1) * chunkSize;
            if (used == 0) {
                detail::deallocateLarge(chunks_.back(), lastCapacity_ * sizeof(T));
                chunks_.pop_back();
                lastCapacity_ = chunks_.empty() ? 0 : chunkSize;
            } else if (used < lastCapacity_) {
                resizeLast(used);
            }
        }
    }

    void push_back(const T& value) {
        if (size_ == capacity()) {
            grow();
        }
        (*this)[size_] = value;
        ++size_;
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }

    T& operator[](std::size_t index) noexcept { return chunks_[index >> chunkBits][index & (chunkSize - 1)]; }
    const T& operator[](std::size_t index) const noexcept {
        return chunks_[index >> chunkBits][index & (chunkSize - 1)];
    }

    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size_}; }

private:
    [[nodiscard]] std::size_t capacityOf(std::size_t chunk) const noexcept {
        return chunk + 1 == chunks_.size() ? lastCapacity_ : chunkSize;
    }
    [[nodiscard]] std::size_t capacity() const noexcept {
        return chunks_.empty() ? 0 : (chunks_.size() - 1) * chunkSize + lastCapacity_;
    }
    void addChunk(std::size_t count) {
        chunks_.reserve(chunks_.size() + 1);  // so that the push below cannot fail after the allocation
        chunks_.push_back(static_cast<T*>(detail::allocateLarge(count * sizeof(T))));
        lastCapacity_ = count;
    }
    void resizeLast(std::size_t count) {
        chunks_.back() =
            static_cast<T*>(detail::reallocateLarge(chunks_.back(), lastCapacity_ * sizeof(T), count * sizeof(T)));
        lastCapacity_ = count;
    }
    void grow() {
        if (chunks_.empty()) {
            addChunk(64);
        } else if (lastCapacity_ < chunkSize) {
            resizeLast(std::min(lastCapacity_ * 2, chunkSize));
        } else {
            addChunk(chunkSize);
        }
    }

    std::vector<T*> chunks_;
    std::size_t size_ = 0;
    std::size_t lastCapacity_ = 0;
};

}  // namespace pairsift
