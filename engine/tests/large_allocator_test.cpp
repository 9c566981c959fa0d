// Pages given back after reading: only those wholly inside the range go,
// so the bytes around it, a neighbour's, stay as they were.
#include "pairsift/large_allocator.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace pairsift {
namespace {

std::uint8_t patternAt(std::size_t at) {
    return static_cast<std::uint8_t>(at * 131 + 7) | 1U;  // never zero
}

TEST(LargeAllocator, ReleasedPagesLeaveTheBytesAroundThem) {
    constexpr std::size_t size = (std::size_t{9} << 20) + 333;
    struct Range {
        std::size_t from;
        std::size_t bytes;
    };
    // Inside one small page, across small pages, across huge pages, from
    // the block's start, up to its end, and nothing at all.
    const Range ranges[] = {{100, 2000},   {1000, 3 * 4096 + 77}, {4095, (std::size_t{5} << 20) + 1},
                            {0, 2 * 4096}, {size - 9000, 9000},   {70'000, 0}};
    LargeAllocator<std::uint8_t> allocator;
    std::uint8_t* const block = allocator.allocate(size);
    for (const Range& range : ranges) {
        for (std::size_t at = 0; at < size; ++at) {
            block[at] = patternAt(at);
        }
        detail::releaseReadPages(block + range.from, range.bytes);
        for (std::size_t at = 0; at < size; ++at) {
            if (block[at] == patternAt(at)) {
                continue;
            }
            ASSERT_TRUE(at >= range.from && at < range.from + range.bytes)
                << "byte " << at << " outside [" << range.from << ", +" << range.bytes << ") changed";
            ASSERT_EQ(block[at], 0) << "a released byte reads as zero, if it changed";
        }
        // The block is still the caller's to write.
        block[range.from] = 1;
        EXPECT_EQ(block[range.from], 1);
    }
    allocator.deallocate(block, size);
}

}  // namespace
}  // namespace pairsift
