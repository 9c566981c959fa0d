// An allocator for the engine's big arrays: on Linux, blocks of 2 MiB and
// more are asked for as transparent huge pages, which cuts page faults (and
// TLB misses in the hash table) by a factor of 512; elsewhere it is new.
// Public because the tool keeps its inputs in it too.
//
// Fast path, Linux only: the whole tool on words-1m (2 x 1M lines) takes
// 0.30 s with huge pages and 0.38 s without, for 6 MB more peak memory
// (sh bench/run.sh, 2026-12-21). On Windows the plugin gets the C runtime's heap.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace pairsift {

namespace detail {
[[nodiscard]] void* allocateLarge(std::size_t bytes);
void deallocateLarge(void* block, std::size_t bytes) noexcept;
// Grows a block, keeping its first `oldBytes`. On Linux large blocks move
// their pages instead of their bytes, and nothing is touched twice.
[[nodiscard]] void* reallocateLarge(void* block, std::size_t oldBytes, std::size_t newBytes);
}  // namespace detail

template <typename T>
struct LargeAllocator {
    using value_type = T;

    LargeAllocator() noexcept = default;
    template <typename U>
    explicit LargeAllocator(const LargeAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        return static_cast<T*>(detail::allocateLarge(count * sizeof(T)));
    }
    void deallocate(T* block, std::size_t count) noexcept { detail::deallocateLarge(block, count * sizeof(T)); }

    friend bool operator==(const LargeAllocator&, const LargeAllocator&) noexcept { return true; }
};

// A growable array of trivially copyable values that grows in place where it
// can: a vector would copy its contents, and touch twice their memory, on
// every doubling.
template <typename T>
class GrowingArray {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    GrowingArray() = default;
    GrowingArray(GrowingArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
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
            detail::deallocateLarge(data_, capacity_ * sizeof(T));
        }
    }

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
        if (count > capacity_ - size_) {
            if (count > static_cast<std::size_t>(-1) / 2 - size_) {
                throw std::bad_array_new_length();
            }
            grow(std::max({std::size_t{64}, capacity_ * 2, size_ + count}));
        }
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
        return data_ + size_ - count;
    }
    // Keeps the first `size` values only.
    void truncate(std::size_t size) noexcept { size_ = std::min(size, size_); }
    void clear() noexcept { size_ = 0; }

    [[nodiscard]] T* data() noexcept { return data_; }
    [[nodiscard]] const T* data() const noexcept { return data_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    const T& operator[](std::size_t index) const noexcept { return data_[index]; }
    [[nodiscard]] const T* begin() const noexcept { return data_; }
    [[nodiscard]] const T* end() const noexcept { return data_ + size_; }

private:
    void grow(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_array_new_length();
        }
        void* grown = data_ == nullptr ? detail::allocateLarge(count * sizeof(T))
                                       : detail::reallocateLarge(data_, capacity_ * sizeof(T), count * sizeof(T));
        data_ = static_cast<T*>(grown);
        capacity_ = count;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace pairsift
