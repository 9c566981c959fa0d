// Large blocks from new, where the system offers no huge pages to ask for.
#include "block_copy.hpp"
#include "pairsift/large_allocator.hpp"

namespace pairsift::detail {

bool (*refuseMappedBlock)(std::size_t bytes) noexcept = nullptr;  // nothing is mapped here

void* allocateLarge(std::size_t bytes) {
    return ::operator new(bytes);
}

void* reallocateLarge(void* block, std::size_t oldBytes, std::size_t newBytes) {
    return copyIntoNewBlock(block, oldBytes, newBytes);
}

void releaseReadPages(const void*, std::size_t) noexcept {}

void deallocateLarge(void* block, std::size_t) noexcept {
    ::operator delete(block);
}

}  // namespace pairsift::detail
