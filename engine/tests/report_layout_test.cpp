// Banners and entry lines, byte for byte.
#include "pairsift/report_layout.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "test_support.hpp"

namespace pairsift {
namespace {

using test::bytes;

// Checks the text of entry lines and banners as exact strings, from small counts up to the largest
// their types hold. Single and common entries share one count style: 1 is padded with a space, 2
// to 9 with a zero, and longer numbers widen the field. The append forms are checked to extend a
// string already in use, and the last test ties the layout's size constants to the lines produced.
TEST(ReportLayout, SingleEntryLines) {
    struct Case {
        std::int32_t count;
        std::string display;
        std::string expected;
    };
    const Case cases[] = {
        {1, "apple", "  1   apple"},
        {3, "Pear", " 03   Pear"},
        {9, "x", " 09   x"},
        {10, "x", " 10   x"},
        {12, "fig", " 12   fig"},
        {99, "x", " 99   x"},
        {120, "kiwi", " 120   kiwi"},
        {2147483647, "max", " 2147483647   max"},
        {2, "  indented\tand tabbed ", " 02     indented\tand tabbed "},
        {1, "\xC3\x89mile\xC2\xA0", "  1   \xC3\x89mile\xC2\xA0"},
        {1, bytes("nul\0inside"), bytes("  1   nul\0inside")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatSingleEntry(c.count, c.display), c.expected) << c.count << " " << c.display;
    }
}

TEST(ReportLayout, CommonEntryLines) {
    struct Case {
        std::int32_t count1;
        std::int32_t count2;
        std::string expected;
    };
    // The two counts are padded independently: 1 and 2 give "  1  02", while 2 and 1 give " 02
    // 1". Two spaces part the fields and three come before the text.
    const Case cases[] = {
        {1, 1, "  1   1   x"}, {2, 1, " 02   1   x"},       {1, 10, "  1  10   x"}, {7, 4, " 07  04   x"},
        {1, 2, "  1  02   x"}, {100, 123, " 100  123   x"}, {12, 1, " 12   1   x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatCommonEntry(c.count1, c.count2, "x"), c.expected) << c.count1 << "/" << c.count2;
    }
    EXPECT_EQ(formatCommonEntry(1, 1, "Pear"), "  1   1   Pear");
    EXPECT_EQ(formatCommonEntry(1, 1, bytes("a\0b")), bytes("  1   1   a\0b"));
}

TEST(ReportLayout, AppendFormsAddToWhatIsThere) {
    std::string out = "keep";
    // Neither call clears the string or adds a line end, so the second entry starts right after
    // the "a" of the first.
    appendSingleEntry(out, 5, "a");
    appendCommonEntry(out, 5, 6, "b");
    EXPECT_EQ(out, "keep 05   a 05  06   b");
}

TEST(ReportLayout, CommonBanner) {
    // A count of zero still gets the full banner. It opens with two line ends and stops after the
    // dashes, so a caller supplies the break before what follows.
    EXPECT_EQ(formatCommonHeader(0),
              "\r\n\r\n=====================\r\n     COMMON (0)\r\n=====================\r\n L1  L2\r\n---------");
    EXPECT_EQ(formatCommonHeader(3),
              "\r\n\r\n=====================\r\n     COMMON (3)\r\n=====================\r\n L1  L2\r\n---------");
}

TEST(ReportLayout, ListBanners) {
    EXPECT_EQ(formatListHeader(listOneTitle, 2),
              "\r\n\r\n=====================\r\n   LIST 1 ONLY (2)\r\n=====================\r\n  #\r\n-----");
    EXPECT_EQ(formatListHeader(listTwoTitle, 0),
              "\r\n\r\n=====================\r\n   LIST 2 ONLY (0)\r\n=====================\r\n  #\r\n-----");
    // The title is copied by length, NUL and all.
    EXPECT_EQ(formatListHeader(bytes("T\0T"), 1),
              bytes("\r\n\r\n=====================\r\nT\0T (1)\r\n=====================\r\n  #\r\n-----"));
}

TEST(ReportLayout, BannerCountsUseExactlyTheirDigits) {
    // Banner counts are 64-bit, unlike the 32-bit entry counts, and the largest has 20 digits.
    const std::uint64_t counts[] = {7, 1234567, std::numeric_limits<std::uint64_t>::max()};
    const char* const texts[] = {"(7)", "(1234567)", "(18446744073709551615)"};
    for (std::size_t i = 0; i < 3; ++i) {
        // The search text includes the title's last word and the line end, so padding before the
        // bracket or stray bytes after it would make the find fail.
        EXPECT_NE(formatCommonHeader(counts[i]).find(std::string("COMMON ") + texts[i] + "\r\n"), std::string::npos);
        EXPECT_NE(formatListHeader(listOneTitle, counts[i]).find(std::string("ONLY ") + texts[i] + "\r\n"),
                  std::string::npos);
    }
}

// The reserve sizes the layout gives are the fields of a two-digit count.
TEST(ReportLayout, FieldWidthsMatchTheLines) {
    // The one byte added is the "x". For 12 and 3 the fields are 1 + 2 + 2 + 2 + 3 = 10 bytes, and
    // for a single 99 they are 1 + 2 + 3 = 6.
    EXPECT_EQ(formatCommonEntry(12, 3, "x").size(), commonEntryFields + 1);
    EXPECT_EQ(formatSingleEntry(99, "x").size(), singleEntryFields + 1);
    // Lines are laid out in room for the widest counts.
    constexpr std::int32_t widest = std::numeric_limits<std::int32_t>::max();
    EXPECT_EQ(formatCommonEntry(widest, widest, "x"), " 2147483647  2147483647   x");
    // With an empty display just the fields remain: two ten-digit counts take 1 + 10 + 2 + 10 + 3
    // = 26 bytes, which entryFieldsMost must cover.
    EXPECT_LE(formatCommonEntry(widest, widest, "").size(), entryFieldsMost);
    EXPECT_LE(formatSingleEntry(widest, "").size(), entryFieldsMost);
}

}  // namespace
}  // namespace pairsift
