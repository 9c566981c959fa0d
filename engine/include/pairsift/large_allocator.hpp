// An allocator for the engine's big arrays: on Linux, blocks of 2 MiB and
// more are asked for as transparent huge pages, which cuts page faults (and
// TLB misses in the hash table) by a factor of 512, for a few MB more at
// the peak; elsewhere it is new (on Windows the C runtime's heap).
// Public because the tool keeps its inputs in it too.
#pragma once

#include <array>
#include <cstddef>
#include <new>

namespace pairsift {

namespace detail {
[[nodiscard]] void* allocateLarge(std::size_t bytes);
void deallocateLarge(void* block, std::size_t bytes) noexcept;
// Grows a block, keeping its first `oldBytes`. On Linux large blocks move
// their pages instead of their bytes, and nothing is touched twice.
[[nodiscard]] void* reallocateLarge(void* block, std::size_t oldBytes, std::size_t newBytes);
// Gives back the memory of the pages wholly inside [from, from + bytes) of a
// block from allocateLarge, whose bytes will not be read again (on Linux
// they read as zero after; elsewhere nothing happens). The block
// stays mapped and is freed as before.
void releaseReadPages(const void* from, std::size_t bytes) noexcept;
// A test seam: asked before each block that is mapped rather than taken
// from new; true fails it as the system would.
extern bool (*refuseMappedBlock)(std::size_t bytes) noexcept;
}  // namespace detail

// While one lives, large blocks that are freed are kept, up to eight, and
// handed out again before the heap is asked for more; they go back to the
// heap when it goes, or as soon as the heap runs short, and the run never
// holds more at once for them than it held without them: a block that no
// spare serves first lets go the spares that would raise that. Where large blocks
// come from the heap (not on Linux, where they are mapped and grow by moving
// their pages), the heap gives freed ones back to the system, and a block
// fresh from it costs a page fault for every 4 KiB touched; a run frees
// such blocks all along (an array's old block as it grows, a list's index
// once it is tallied) just before it asks for more of the kind.
// For a run on one thread, while no other thread allocates large blocks:
// the spares take no lock.
class SpareBlocks {
public:
    SpareBlocks() noexcept;
    ~SpareBlocks();  // NOLINT(performance-trivially-destructible): it frees the spares where the heap gives blocks
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;

    // The allocator's own.
    struct Spare {
        void* block = nullptr;
        std::size_t room = 0;
    };
    std::array<Spare, 8> spares{};  // an empty place has no room
    [[nodiscard]] std::size_t spareBytes() const noexcept {
        std::size_t bytes = 0;
        for (const Spare& spare : spares) {
            bytes += spare.room;
        }
        return bytes;
    }
    // Bytes in large blocks handed out while this lives and not yet freed,
    // and the most of them at once.
    std::size_t liveBytes = 0;
    std::size_t mostLiveBytes = 0;

private:
    [[maybe_unused]] SpareBlocks* outer_ = nullptr;  // the run this one is inside (not on Linux)
};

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

}  // namespace pairsift
