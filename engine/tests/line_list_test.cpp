// The list's own storage: growth past several huge pages, moves, borrowing.
#include "pairsift/line_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace pairsift {
namespace {

TEST(LineList, KeepsEveryLineWhileGrowingLarge) {
    // Over a million views (16 MiB) and 10 MiB of bytes: both grow through
    // blocks far past the 2 MiB at which storage changes kind.
    LineList list;
    std::string expectedBytes;
    for (long long i = 0; i < 1'100'000; ++i) {
        const std::string line = std::to_string(i * 7919);
        list.push_back(line);
        expectedBytes += line;
    }
    ASSERT_EQ(list.size(), 1'100'000U);
    EXPECT_EQ(list.byteSize(), expectedBytes.size());
    std::string bytes;
    for (const std::string_view line : list) {
        bytes += line;
    }
    EXPECT_EQ(bytes, expectedBytes);
    EXPECT_EQ(list[0], "0");
    EXPECT_EQ(list[1'099'999], std::to_string(1'099'999LL * 7919));
}

TEST(LineList, MovesKeepTheirViewsValid) {
    LineList first{"alpha", "", "gamma"};
    LineList moved(std::move(first));
    EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move): moved-from state is defined
    LineList assigned{"x"};
    assigned = std::move(moved);
    EXPECT_EQ(assigned, (LineList{"alpha", "", "gamma"}));
    EXPECT_EQ(assigned.byteSize(), 10U);
}

TEST(LineList, BorrowedLinesPointIntoTheirSource) {
    const std::string text = "one two";
    LineList list;
    list.push_back_borrowed(std::string_view(text).substr(0, 3));
    list.push_back(std::string_view(text).substr(4));
    EXPECT_EQ(list[0].data(), text.data());
    EXPECT_NE(list[1].data(), text.data() + 4);
    EXPECT_EQ(list, (LineList{"one", "two"}));
}

}  // namespace
}  // namespace pairsift
