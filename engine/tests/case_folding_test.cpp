// Folding and the case-insensitive order, checked against a plain reference.
#include "pairsift/case_folding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <random>
#include <string>

#include "pairsift/large_allocator.hpp"
#include "test_support.hpp"

namespace pairsift {
namespace {

using test::bytes;

TEST(CaseFolding, FoldsOnlyAsciiCapitals) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    const std::string folded = foldCase(all);
    ASSERT_EQ(folded.size(), 256U);
    for (int byte = 0; byte < 256; ++byte) {
        const int expected = (byte >= 'A' && byte <= 'Z') ? byte + 32 : byte;
        EXPECT_EQ(static_cast<unsigned char>(folded[static_cast<std::size_t>(byte)]), expected) << byte;
    }
    EXPECT_EQ(foldCase("\xC3\x89mile"), "\xC3\x89mile");  // É is not A to Z
}

TEST(CaseFolding, OrderOfEntries) {
    struct Case {
        std::string a;
        std::string b;
        bool less;
    };
    const Case cases[] = {
        {"apple", "Apples", true},
        {"Apples", "apple", false},
        {"app", "Apple", true},
        {"Apple", "apples", true},
        {"_id", "Apple", true},  // 0x5F against the small a
        {"[", "a", true},
        {"`", "A", true},
        {"zebra", "\xC3\x89mile", true},  // high bytes sort after ASCII
        {" apple", "apple", true},
        {"APPLE", "apple", false},
        {"apple", "APPLE", false},
        {"", "a", true},
        {"", "", false},
        {bytes("a\0"), "a", false},
        {"a", bytes("a\0"), true},
        {"averylongprefix-A", "AVERYLONGPREFIX-b", true},
        {"averylongprefix-b", "AVERYLONGPREFIX-A", false},
        {"0123456789abcdef\x80", "0123456789ABCDEF\x7F", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lessNoCase(c.a, c.b), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
    }
}

// Random texts over a small alphabet that is full of near-misses (letters of
// both cases, the bytes between the capitals and the small letters, NUL, high
// bytes), compared with folding and std::string's order.
TEST(CaseFolding, AgreesWithFoldThenCompare) {
    const std::string alphabet = bytes("aAzZ_[`@{\0\x80\xFF 0");
    std::mt19937 random(42);
    const auto randomText = [&] {
        std::string text(random() % 20, ' ');
        for (char& byte : text) {
            byte = alphabet[random() % alphabet.size()];
        }
        return text;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string a = randomText();
        std::string b = round % 3 == 0 ? a : randomText();
        if (round % 3 == 0 && !b.empty()) {
            b[random() % b.size()] ^= 0x20;  // a case flip, or a different byte
        }
        const std::string foldedA = foldCase(a);
        const std::string foldedB = foldCase(b);
        // std::string compares its bytes as unsigned char.
        ASSERT_EQ(lessNoCase(a, b), foldedA < foldedB) << a << " / " << b;
        ASSERT_EQ(equalNoCase(a, b), foldedA == foldedB) << a << " / " << b;
    }
}

// Many texts sharing a prefix of each length around the sort's eight-byte
// steps, with tails that end inside a step, NUL bytes that look like its
// zero padding, capitals, high bytes and duplicates: the sorted keys must be
// those of a plain sort of the folded texts.
TEST(CaseFolding, SortsPastLongSharedPrefixes) {
    std::mt19937 random(5);
    const std::string alphabet = bytes(
        "aAbB\0\x80\xFF"
        "9");
    for (const std::size_t shared : {0U, 3U, 7U, 8U, 9U, 16U, 23U, 64U, 200U}) {
        std::string prefix(shared, 'P');
        if (shared % 2 != 0) prefix.push_back('q');
        LineList list;
        std::vector<std::string> folded;
        for (int i = 0; i < 3000; ++i) {
            std::string line = prefix;
            const std::size_t tail = (prefix.empty() ? 1 : 0) + random() % 20;
            for (std::size_t at = 0; at < tail; ++at) {
                line.push_back(alphabet[random() % alphabet.size()]);
            }
            list.push_back(line);
            folded.push_back(foldCase(line));
        }
        std::sort(folded.begin(), folded.end());
        std::vector<std::string> got;
        for (const std::string_view line : sortedNoCase(list)) got.push_back(foldCase(line));
        EXPECT_EQ(got, folded) << "shared prefix of " << shared;
    }
}

// A text and a number's digits, written in one buffer: joining strings
// here sets off a false warning of GCC 12 about overlapping copies.
std::string numbered(const char* text, unsigned long value) {
    std::array<char, 64> line{};
    const int size = std::snprintf(line.data(), line.size(), "%s%lu", text, value);
    return std::string(line.data(), static_cast<std::size_t>(size));
}

// Lists large enough to be sorted by digits, in shapes whose prefixes share
// their high bytes, their low bytes (the padding of keys shorter than
// eight), both, or all of them.
std::vector<std::string> largeListOf(const std::string& shape, std::mt19937& random) {
    std::vector<std::string> lines;
    const std::string letters = "aAbBcCzZ_[09";
    for (int i = 0; i < 200000; ++i) {
        std::string line;
        if (shape == "words") {
            for (std::size_t at = 0, size = 1 + random() % 12; at < size; ++at)
                line += letters[random() % letters.size()];
        } else if (shape == "shared high bytes") {
            line = numbered("Shared", random() % 1000);
        } else if (shape == "numbered") {
            line = numbered(random() % 2 == 0 ? "w" : "W", random() % 3000000);
        } else if (shape == "numbered, at most seven bytes") {
            line = numbered(random() % 2 == 0 ? "w" : "W", random() % 1000000);
        } else if (shape == "short with NUL") {
            line = bytes("a\0b\0\x80").substr(0, 1 + random() % 5);
            line.back() = letters[random() % letters.size()];
        } else {  // one long prefix: all eight bytes equal
            line = numbered("averylongsharedprefix/", random());
        }
        lines.push_back(line);
    }
    return lines;
}

// Within a sort, the blocks mapped are its keys, then the digit sort's
// second array: the second is refused when refuseFrom is 2.
std::size_t mappedBlocks = 0;
std::size_t refuseFrom = 0;
std::size_t refused = 0;
bool refuseFromTheCount(std::size_t) noexcept {
    if (refuseFrom == 0 || ++mappedBlocks != refuseFrom) {
        return false;
    }
    ++refused;
    return true;
}

void expectSortedLikeFoldedStrings(const std::vector<std::string>& lines, const std::string& shape) {
    LineList list;
    std::vector<std::string> folded;
    for (const std::string& line : lines) {
        list.push_back(line);
        folded.push_back(foldCase(line));
    }
    std::sort(folded.begin(), folded.end());
    mappedBlocks = 0;
    detail::refuseMappedBlock = refuseFromTheCount;
    const LineList sorted = sortedNoCase(list);
    detail::refuseMappedBlock = nullptr;
    std::vector<std::string> got;
    for (const std::string_view line : sorted) got.push_back(foldCase(line));
    EXPECT_EQ(got, folded) << shape;
}

TEST(CaseFolding, SortsLargeListsOfEveryShape) {
    std::mt19937 random(11);
    for (const std::string shape :
         {"words", "shared high bytes", "numbered", "numbered, at most seven bytes", "short with NUL", "long prefix"}) {
        expectSortedLikeFoldedStrings(largeListOf(shape, random), shape);
    }
}

// Without memory for the digit sort's second array the sort is done in
// place instead: the same order.
bool seamAsked = false;
bool noteTheAsking(std::size_t) noexcept {
    seamAsked = true;
    return false;
}

TEST(CaseFolding, SortsInPlaceWithoutMemoryForTheDigits) {
    seamAsked = false;
    detail::refuseMappedBlock = noteTheAsking;
    LargeAllocator<char> allocator;
    allocator.deallocate(allocator.allocate(std::size_t{4} << 20), std::size_t{4} << 20);
    detail::refuseMappedBlock = nullptr;
    if (!seamAsked) {
        GTEST_SKIP() << "large blocks come from new here: no second array to refuse";
    }
    std::mt19937 random(12);
    refuseFrom = 2;
    refused = 0;
    expectSortedLikeFoldedStrings(largeListOf("words", random), "words, in place");
    refuseFrom = 0;
    EXPECT_EQ(refused, 1U);
}

TEST(CaseFolding, SortedCopyLeavesTheInputAlone) {
    const LineList list{"b", "A", "c", "a0", "_x", "B"};
    const LineList sorted = sortedNoCase(list);
    EXPECT_EQ(test::toStrings(list), (std::vector<std::string>{"b", "A", "c", "a0", "_x", "B"}));
    const std::vector<std::string> got = test::toStrings(sorted);
    ASSERT_EQ(got.size(), 6U);
    EXPECT_EQ(got[0], "_x");
    EXPECT_EQ(got[1], "A");
    EXPECT_EQ(got[2], "a0");
    EXPECT_TRUE((got[3] == "b" && got[4] == "B") || (got[3] == "B" && got[4] == "b"));
    EXPECT_EQ(got[5], "c");
}

}  // namespace
}  // namespace pairsift
