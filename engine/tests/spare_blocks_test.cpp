// The heap's allocator, on every system (where the engine maps its large
// blocks instead, this test builds it on its own): freed blocks kept while
// a run lives and handed out again, and none left once it ends (the
// sanitizers' leak check holds the last).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "pairsift/large_allocator.hpp"

namespace pairsift {
namespace {

constexpr std::size_t megabyte = std::size_t{1} << 20;

void* filledBlock(std::size_t bytes) {
    void* const block = detail::allocateLarge(bytes);
    std::memset(block, 0x5A, bytes);  // every byte is the caller's to write
    return block;
}

std::size_t keptCount(const SpareBlocks& blocks) {
    std::size_t kept = 0;
    for (const SpareBlocks::Spare& spare : blocks.spares) {
        kept += spare.block != nullptr ? 1 : 0;
    }
    return kept;
}

TEST(SpareBlocks, AFreedBlockServesTheSmallestRequestItFitsWithinTwice) {
    const SpareBlocks spares;
    void* const held = filledBlock(8 * megabyte);
    void* const four = filledBlock(4 * megabyte);
    void* const seven = filledBlock(7 * megabyte);
    detail::deallocateLarge(four, 4 * megabyte);
    detail::deallocateLarge(seven, 7 * megabyte);
    // 3 MB: the seven would hold more than twice that.
    void* const reused = filledBlock(3 * megabyte);
    EXPECT_EQ(reused, four);
    void* const half = filledBlock(7 * megabyte / 2);
    EXPECT_EQ(half, seven);
    // It grows in place up to its room, and its bytes stay.
    static_cast<char*>(reused)[3 * megabyte - 1] = 7;
    void* const grown = detail::reallocateLarge(reused, 3 * megabyte, 4 * megabyte);
    EXPECT_EQ(grown, reused);
    EXPECT_EQ(static_cast<char*>(grown)[3 * megabyte - 1], 7);
    void* const moved = detail::reallocateLarge(grown, 4 * megabyte, 5 * megabyte);
    EXPECT_NE(moved, grown);
    EXPECT_EQ(static_cast<char*>(moved)[3 * megabyte - 1], 7);
    for (const auto& [block, bytes] :
         {std::pair{held, 8 * megabyte}, {half, 7 * megabyte / 2}, {moved, 5 * megabyte}}) {
        detail::deallocateLarge(block, bytes);
    }
    // The block the move left, and the three freed.
    EXPECT_EQ(keptCount(spares), 4U);
    EXPECT_EQ(spares.spareBytes(), 24 * megabyte);
}

TEST(SpareBlocks, TheRunNeverHoldsMoreAtOnceThanItsLiveBlocksDid) {
    const SpareBlocks spares;
    void* const first = filledBlock(4 * megabyte);
    void* const second = filledBlock(4 * megabyte);
    void* const third = filledBlock(2 * megabyte);
    detail::deallocateLarge(first, 4 * megabyte);
    detail::deallocateLarge(second, 4 * megabyte);
    ASSERT_EQ(keptCount(spares), 2U);
    // 1.5 MB that neither serves: with both kept the run would hold 11.5 MB,
    // more than the 10 it held, so one goes; 3.5 + 4 stays within.
    void* const fourth = filledBlock(megabyte + megabyte / 2);
    EXPECT_EQ(keptCount(spares), 1U);
    EXPECT_EQ(spares.spareBytes(), 4 * megabyte);
    // 6 MB more, where the run held 10 at most: the last spare goes too.
    void* const fifth = filledBlock(6 * megabyte);
    EXPECT_EQ(keptCount(spares), 0U);
    EXPECT_EQ(spares.spareBytes(), 0U);
    for (const auto& [block, bytes] :
         {std::pair{third, 2 * megabyte}, {fourth, megabyte + megabyte / 2}, {fifth, 6 * megabyte}}) {
        detail::deallocateLarge(block, bytes);
    }
}

TEST(SpareBlocks, EightAreKeptTheLargestAndSmallBlocksNever) {
    const SpareBlocks spares;
    void* blocks[10];
    for (std::size_t i = 0; i < 10; ++i) {
        blocks[i] = filledBlock((i + 1) * megabyte);
    }
    void* const small = filledBlock(megabyte - 1);
    detail::deallocateLarge(small, megabyte - 1);
    for (std::size_t i = 0; i < 10; ++i) {
        detail::deallocateLarge(blocks[i], (i + 1) * megabyte);
    }
    ASSERT_EQ(keptCount(spares), 8U);
    std::size_t smallestRoom = 10 * megabyte;
    for (const SpareBlocks::Spare& spare : spares.spares) {
        smallestRoom = std::min(smallestRoom, spare.room);
    }
    EXPECT_EQ(smallestRoom, 3 * megabyte);
}

TEST(SpareBlocks, AnInnerRunHandsItsSparesToTheOuterOne) {
    const SpareBlocks outer;
    void* freed = nullptr;
    {
        const SpareBlocks inner;
        freed = filledBlock(2 * megabyte);
        detail::deallocateLarge(freed, 2 * megabyte);
        EXPECT_EQ(keptCount(inner), 1U);
        EXPECT_EQ(keptCount(outer), 0U);
    }
    EXPECT_EQ(keptCount(outer), 1U);
    void* const reused = filledBlock(2 * megabyte);
    EXPECT_EQ(reused, freed);
    detail::deallocateLarge(reused, 2 * megabyte);
}

TEST(SpareBlocks, NoneAreKeptOutsideARun) {
    // A block from a run freed after it, and one freed with no run at all,
    // go back to the heap (a leak would show under the sanitizers).
    void* outlived = nullptr;
    {
        const SpareBlocks spares;
        outlived = filledBlock(2 * megabyte);
    }
    detail::deallocateLarge(outlived, 2 * megabyte);
    void* const plain = filledBlock(2 * megabyte);
    detail::deallocateLarge(plain, 2 * megabyte);
    const SpareBlocks later;
    EXPECT_EQ(keptCount(later), 0U);
}

}  // namespace
}  // namespace pairsift
