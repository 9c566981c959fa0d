// The tally's array: values stay put and keep their order across chunks,
// through shrinking and growing again, and through a move.
#include "pairsift/chunked_array.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace pairsift {
namespace {

using Array = ChunkedArray<std::uint64_t>;

void expectNumbered(const Array& array, std::size_t count) {
    ASSERT_EQ(array.size(), count);
    std::size_t expected = 0;
    for (const std::uint64_t value : array) {
        ASSERT_EQ(value, expected * 3) << expected;
        ++expected;
    }
    EXPECT_EQ(expected, count);
}

TEST(ChunkedArray, KeepsEveryValueAcrossChunksShrinkingAndMoves) {
    const std::size_t chunk = Array::chunkSize;
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{100}, 3 * chunk}) {
        for (const std::size_t count : {std::size_t{1}, chunk - 1, chunk, chunk + 1, 2 * chunk + 7}) {
            Array array;
            array.reserve(reserved);
            for (std::size_t i = 0; i < count; ++i) {
                array.push_back(i * 3);
            }
            array.shrinkToFit();
            expectNumbered(array, count);
            // Growing again after the last chunk was cut down.
            for (std::size_t i = count; i < count + chunk / 2; ++i) {
                array.push_back(i * 3);
            }
            array[count] = count * 3;  // writable in place
            Array moved(std::move(array));
            expectNumbered(moved, count + chunk / 2);
            EXPECT_TRUE(
                array.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is part of the contract
        }
    }
}

}  // namespace
}  // namespace pairsift
