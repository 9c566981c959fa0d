// Growing a large block by copying it: the way where pages cannot move.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pairsift/large_allocator.hpp"

namespace pairsift::detail {

// Growth the plain way: a new block, the bytes copied over.
inline void* copyIntoNewBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    void* grown = allocateLarge(newBytes);
    std::memcpy(grown, block, std::min(oldBytes, newBytes));
    deallocateLarge(block, oldBytes);
    return grown;
}

}  // namespace pairsift::detail
