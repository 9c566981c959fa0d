// Large blocks as transparent huge pages, on Linux: aligned 2 MiB ranges
// asked for with madvise, grown by moving their pages with mremap.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

#include "block_copy.hpp"
#include "pairsift/large_allocator.hpp"

namespace pairsift::detail {
namespace {

constexpr std::size_t hugePage = std::size_t{2} << 20;

constexpr std::size_t roundedUp(std::size_t bytes) noexcept {
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}

// An aligned range of `size` bytes (a multiple of the huge page): a page
// more is mapped and cut down, since only aligned 2 MiB ranges can become
// huge pages.
void* mapAligned(std::size_t size) {
    if (size > static_cast<std::size_t>(-1) - 2 * hugePage ||
        (refuseMappedBlock != nullptr && refuseMappedBlock(size))) {
        throw std::bad_alloc();
    }
    void* mapped = ::mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    char* const start = static_cast<char*>(mapped);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(start) & (hugePage - 1);
    const std::size_t head = misalignment == 0 ? 0 : hugePage - misalignment;
    if (head > 0) {
        ::munmap(start, head);
    }
    if (hugePage - head > 0) {
        ::munmap(start + head + size, hugePage - head);
    }
    void* block = start + head;
    static_cast<void>(::madvise(block, size, MADV_HUGEPAGE));  // a hint; fine if refused
    return block;
}

}  // namespace

bool (*refuseMappedBlock)(std::size_t bytes) noexcept = nullptr;

void* allocateLarge(std::size_t bytes) {
    if (bytes < hugePage) {
        return ::operator new(bytes);
    }
    return mapAligned(roundedUp(bytes));
}

void* reallocateLarge(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (oldBytes < hugePage || newBytes < hugePage) {
        return copyIntoNewBlock(block, oldBytes, newBytes);
    }
    const std::size_t oldSize = roundedUp(oldBytes);
    const std::size_t newSize = roundedUp(newBytes);
    if (newSize == oldSize) {
        return block;
    }
    // The pages move into a fresh aligned range; their bytes stay put.
    void* target = mapAligned(newSize);
    void* moved = ::mremap(block, oldSize, std::min(oldSize, newSize), MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        ::munmap(target, newSize);
        throw std::bad_alloc();
    }
    return moved;
}

void releaseReadPages(const void* from, std::size_t bytes) noexcept {
    // Small pages: a partition's lines may fill less than a huge page, which
    // the kernel then splits.
    constexpr std::uintptr_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + bytes) & ~(page - 1);
    if (first < last) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the range lies inside the caller's mapped block
        static_cast<void>(::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED));
    }
}

void deallocateLarge(void* block, std::size_t bytes) noexcept {
    if (bytes < hugePage) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, roundedUp(bytes));
}

}  // namespace pairsift::detail

namespace pairsift {

// Freed blocks go straight back: nothing is kept.
SpareBlocks::SpareBlocks() noexcept = default;
SpareBlocks::~SpareBlocks() = default;

}  // namespace pairsift
