// The list's storage: growth past several huge pages, moves, borrowing, and
// lines too long for the packed length.
#include "pairsift/line_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    LineList assigned{"x"};
    assigned = std::move(moved);
    EXPECT_EQ(assigned, (LineList{"alpha", "", "gamma"}));
    EXPECT_EQ(assigned.byteSize(), 10U);
}

TEST(LineList, BorrowedLinesPointIntoTheirSource) {
    const std::string text = "one two three";
    LineList list;
    list.push_back_borrowed(std::string_view(text).substr(0, 3));
    list.push_back_borrowed(std::string_view(text).substr(8));
    EXPECT_EQ(list[0].data(), text.data());
    EXPECT_EQ(list[1].data(), text.data() + 8);
    EXPECT_EQ(list, (LineList{"one", "three"}));

    // A line of its own makes the list copy the borrowed ones first.
    list.push_back("four");
    EXPECT_NE(list[0].data(), text.data());
    EXPECT_EQ(list, (LineList{"one", "three", "four"}));
    EXPECT_EQ(list.byteSize(), 12U);

    // A line before the first borrowed one cannot be an offset: it is copied.
    LineList later;
    later.push_back_borrowed(std::string_view(text).substr(4, 3));
    later.push_back_borrowed(std::string_view(text).substr(0, 3));
    EXPECT_EQ(later, (LineList{"two", "one"}));
}

// Lines copied in with an end read back without it, and the list gives
// them as one text only while every line has that same end.
TEST(LineList, LinesWithEndsFormOneText) {
    LineList ended;
    ended.push_back("alpha", "\r\n");
    ended.push_back("", "\r\n");
    ended.push_back("be", "\r\n");
    EXPECT_EQ(std::vector<std::string>(ended.begin(), ended.end()), (std::vector<std::string>{"alpha", "", "be"}));
    EXPECT_EQ(ended.byteSize(), 7U);
    EXPECT_EQ(ended.textWithEnds("\r\n"), std::optional<std::string_view>("alpha\r\n\r\nbe\r\n"));
    EXPECT_EQ(ended.textWithEnds("\n"), std::nullopt);

    LineList mixed;
    mixed.push_back("a", "\n");
    mixed.push_back("b");
    EXPECT_EQ(mixed.textWithEnds("\n"), std::nullopt);
    EXPECT_EQ(mixed.textWithEnds(""), std::nullopt);

    LineList plain{"x", "y"};
    EXPECT_EQ(plain.textWithEnds(""), std::optional<std::string_view>("xy"));
    EXPECT_EQ(plain.textWithEnds("\r\n"), std::nullopt);
    EXPECT_EQ(LineList().textWithEnds("\n"), std::optional<std::string_view>(""));

    const std::string source = "one\ntwo\n";
    LineList borrowed;
    borrowed.push_back_borrowed(std::string_view(source).substr(0, 3));
    EXPECT_EQ(borrowed.textWithEnds(""), std::nullopt);
}

// A list without an index holds the same count, bytes and text as one with
// it, however its lines come in (a borrowed line is copied), and keeps
// having no index through a move.
TEST(LineList, WithoutAnIndexTheTextAndCountStayTheSame) {
    const std::string source = "lent line";
    const auto fill = [&source](LineList& list) {
        list.push_back("alpha", "\r\n");
        list.push_back("", "\r\n");
        list.push_back_written(8, "\r\n", [](char* at) { return std::copy_n("written", 7, at); });
        list.push_back_borrowed(std::string_view(source).substr(0, 4));
        list.push_back_borrowed(std::string_view(source).substr(5));
    };
    LineList indexed;
    LineList bare(LineIndex::none);
    fill(indexed);
    fill(bare);
    EXPECT_TRUE(indexed.indexed());
    ASSERT_FALSE(bare.indexed());
    EXPECT_EQ(bare.size(), 5U);
    EXPECT_FALSE(bare.empty());
    EXPECT_EQ(bare.byteSize(), indexed.byteSize());
    EXPECT_EQ(indexed.textWithEnds("\r\n"), std::nullopt);  // its borrowed lines have no end
    EXPECT_EQ(bare.textWithEnds("\r\n"), std::nullopt);

    LineList ended(LineIndex::none);
    EXPECT_TRUE(ended.empty());
    EXPECT_EQ(ended.textWithEnds("\r\n"), std::optional<std::string_view>(""));
    ended.push_back("x", "\r\n");
    ended.push_back_written(3, "\r\n", [](char* at) { return std::copy_n("yz", 2, at); });
    LineList moved(std::move(ended));
    EXPECT_FALSE(moved.indexed());
    EXPECT_EQ(moved.size(), 2U);
    EXPECT_EQ(moved.byteSize(), 3U);
    EXPECT_EQ(moved.textWithEnds("\r\n"), std::optional<std::string_view>("x\r\nyz\r\n"));
    EXPECT_EQ(moved.textWithEnds("\n"), std::nullopt);
}

// Lengths from 16 MiB up are kept aside; they must read back exactly.
TEST(LineList, LinesOfSixteenMebibytesAndMore) {
    const std::string huge(std::size_t{17} << 20, 'h');
    const std::string edge((std::size_t{16} << 20) - 1, 'e');  // exactly the packed limit
    LineList owned;
    owned.push_back("a");
    owned.push_back(huge);
    owned.push_back(edge);
    owned.push_back("b");
    ASSERT_EQ(owned.size(), 4U);
    EXPECT_EQ(owned[1], huge);
    EXPECT_EQ(owned[2], edge);
    EXPECT_EQ(owned[3], "b");

    const std::string text = "x\n" + huge + "\n" + edge + "\ny";
    LineList borrowed;
    borrowed.push_back_borrowed(std::string_view(text).substr(0, 1));
    borrowed.push_back_borrowed(std::string_view(text).substr(2, huge.size()));
    borrowed.push_back_borrowed(std::string_view(text).substr(3 + huge.size(), edge.size()));
    EXPECT_EQ(borrowed[1].size(), huge.size());
    EXPECT_EQ(borrowed[1].data(), text.data() + 2);
    EXPECT_EQ(borrowed[2], edge);
    borrowed.push_back("z");  // copies the long lines too
    EXPECT_EQ(borrowed[1], huge);
    EXPECT_EQ(borrowed[2], edge);
    EXPECT_EQ(borrowed[3], "z");
}

}  // namespace
}  // namespace pairsift
