// A growable array in the large-block allocator's memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "pairsift/large_allocator.hpp"

namespace pairsift {

// A growable array of trivially copyable values that grows in place where it
// can: a vector would copy its contents, and touch twice their memory, on
// every doubling.
template <typename T>
class GrowingArray {
    // Growing moves the values as raw bytes, append copies them with memcpy, and no destructor is
    // ever run on them, so T must allow all three.
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(GrowingArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    // Swapping hands this array's old block to `other`, whose destructor frees it; moving an array
    // onto itself changes nothing.
    GrowingArray& operator=(GrowingArray&& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    GrowingArray(const GrowingArray&) = delete;
    GrowingArray& operator=(const GrowingArray&) = delete;
    ~GrowingArray() {
        if (data_ != nullptr) {
            // The size passed back is that of the whole block, so it comes from capacity_, not
            // size_.
            detail::deallocateLarge(data_, capacity_ * sizeof(T));
        }
    }

    // Grows to exactly `count`, without doubling, and never shrinks; size_ stays as it is.
    void reserve(std::size_t count) {
        if (count > capacity_) {
            grow(count);
        }
    }
    void push_back(const T& value) {
        if (size_ == capacity_) {
            grow(std::max<std::size_t>(64, capacity_ * 2));
        }
        data_[size_++] = value;
    }
    void append(const T* values, std::size_t count) {
        // size_ never exceeds capacity_, so this subtraction cannot wrap, whereas size_ + count
        // could.
        if (count > capacity_ - size_) {
            if (count > static_cast<std::size_t>(-1) / 2 - size_) {
                throw std::bad_array_new_length();
            }
            // The largest of the three wins: with 60 values in room for 64, appending 100 gives
            // max(64, 128, 160) = 160, while appending 10 gives 128.
            grow(std::max({std::size_t{64}, capacity_ * 2, size_ + count}));
        }
        // An empty array has a null data_, which memcpy must not be given even for zero bytes.
        if (count > 0) {
            std::memcpy(data_ + size_, values, count * sizeof(T));
        }
        size_ += count;
    }
    // Room for `count` more values at the end, left for the caller to fill;
    // returns where it starts.
    T* extend(std::size_t count) {
        if (count > capacity_ - size_) {
            if (count > static_cast<std::size_t>(-1) / 2 - size_) {
                throw std::bad_array_new_length();
            }
            grow(std::max({std::size_t{64}, capacity_ * 2, size_ + count}));
        }
        size_ += count;
        // Computed after grow, which may have moved the block. The pointer holds only until the
        // next growth, and the new values count in size() before the caller has written them.
        return data_ + size_ - count;
    }
    // Keeps the first `size` values only.
    void truncate(std::size_t size) noexcept { size_ = std::min(size, size_); }
    // Keeps the block and its capacity, so refilling up to that capacity allocates nothing.
    void clear() noexcept { size_ = 0; }

    [[nodiscard]] T* data() noexcept { return data_; }
    [[nodiscard]] const T* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] std::size_t capacity() const noexcept { return capacity_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    T& operator[](std::size_t index) noexcept { return data_[index]; }
    const T& operator[](std::size_t index) const noexcept { return data_[index]; }
    [[nodiscard]] const T* begin() const noexcept { return data_; }
    [[nodiscard]] const T* end() const noexcept { return data_ + size_; }

private:
    void grow(std::size_t count) {
        // Without this check count * sizeof(T) could wrap and yield a block far too small.
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        void* grown = data_ == nullptr ? detail::allocateLarge(count * sizeof(T))
                                       : detail::reallocateLarge(data_, capacity_ * sizeof(T), count * sizeof(T));
        // Set only once the allocation has succeeded, so a throw leaves both members unchanged.
        data_ = static_cast<T*>(grown);
        capacity_ = count;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    // Counted in values, not bytes; zero exactly while data_ is null.
    std::size_t capacity_ = 0;
};

}  // namespace pairsift
