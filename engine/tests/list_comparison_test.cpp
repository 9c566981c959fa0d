// Tally, display forms, order and grouping of the comparison.
#include "pairsift/list_comparison.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "pairsift/case_folding.hpp"
#include "pairsift/report_layout.hpp"
#include "test_support.hpp"

namespace pairsift {
namespace {

using Lines = std::vector<std::string>;

// Holds a comparison's three sections as finished report lines, so one vector equality checks
// counts, shown form and order together. Cases writes the lines by hand, while the random and
// many-key tests get them from referenceComparison, a slower tally over std::map that shares
// folding and formatting with the engine but not its table. The collision test also compares two
// raw tallies made under different hashes before it turns to finished lines.
struct Expected {
    Lines common;
    Lines onlyInList1;
    Lines onlyInList2;
};

void expectComparison(const Lines& list1, const Lines& list2, const Expected& expected) {
    const ListComparison result = compareLists(test::toList(list1), test::toList(list2));
    EXPECT_EQ(test::toStrings(result.common), expected.common);
    EXPECT_EQ(test::toStrings(result.onlyInList1), expected.onlyInList1);
    EXPECT_EQ(test::toStrings(result.onlyInList2), expected.onlyInList2);
}

TEST(ListComparison, Cases) {
    struct Case {
        const char* name;
        Lines list1;
        Lines list2;
        Expected expected;
    };
    // Rows give the common lines first, then those of List 1, then those of List 2. In "order
    // example" the folded keys run a, a0, b, c: b and c are common, and "A" and "a0" stay apart
    // because the whole key is compared. "_id" precedes "Apple" because order follows the folded
    // key, where '_' (0x5F) is below 'a' (0x61) though above 'A' (0x41).
    const Case cases[] = {
        {"overview example",
         {"apple", "Pear", "apple"},
         {"pear", "fig"},
         {{"  1   1   Pear"}, {" 02   apple"}, {"  1   fig"}}},
        {"case variants are one entry shown as met first", {"Apple", "APPLE", "apple"}, {}, {{}, {" 03   Apple"}, {}}},
        {"List 1 form wins", {"Pear"}, {"pear"}, {{"  1   1   Pear"}, {}, {}}},
        {"List 2 only shows its first form", {"x"}, {"pear", "PEAR", "Pear"}, {{}, {"  1   x"}, {" 03   pear"}}},
        {"only A to Z fold", {"\xC3\x89mile"}, {"\xC3\xA9mile"}, {{}, {"  1   \xC3\x89mile"}, {"  1   \xC3\xA9mile"}}},
        {"leading space is part of the key", {"apple", " apple"}, {}, {{}, {"  1    apple", "  1   apple"}, {}}},
        {"prefix first", {"apples", "Apple", "app"}, {}, {{}, {"  1   app", "  1   Apple", "  1   apples"}, {}}},
        {"underscore before letters", {"Apple", "_id"}, {}, {{}, {"  1   _id", "  1   Apple"}, {}}},
        {"high bytes last", {"\xC3\x89mile", "zebra"}, {}, {{}, {"  1   zebra", "  1   \xC3\x89mile"}, {}}},
        {"empty List 2", {"b", "a"}, {}, {{}, {"  1   a", "  1   b"}, {}}},
        {"empty List 1", {}, {"b", "a", "A"}, {{}, {}, {" 02   a", "  1   b"}}},
        {"two empty lists", {}, {}, {{}, {}, {}}},
        {"order example",
         {"b", "A", "c"},
         {"C", "a0", "B"},
         {{"  1   1   b", "  1   1   c"}, {"  1   A"}, {"  1   a0"}}},
        {"counts in both lists", {"k", "K", "k", "x"}, {"K", "k"}, {{" 03  02   k"}, {"  1   x"}, {}}},
    };
    for (const Case& c : cases) {
        // The expectations sit in a shared helper, so without the trace a failure would not say
        // which row it came from.
        SCOPED_TRACE(c.name);
        expectComparison(c.list1, c.list2, c.expected);
    }
}

TEST(ListComparison, CountsPastNinetyNineAndPastTenThousand) {
    Lines list1(100000, "dup");
    list1.push_back("other");
    Lines list2(120, "DUP");
    // Two digits is a minimum width: 100000 and 120 widen their fields, and "DUP" adds to the
    // entry that List 1 opened as "dup".
    expectComparison(list1, list2, {{" 100000  120   dup"}, {"  1   other"}, {}});
}

TEST(ListComparison, TallyKeepsFirstMetOrderAndForms) {
    const LineList list1{"b", "A", "B"};
    const LineList list2{"a", "c"};
    // Entries stay unsorted here: "b" opens entry 0, "A" entry 1, and "B" raises entry 0 to 2.
    // From List 2, "a" counts on entry 1 and "c" opens entry 2.
    const TallyEntries entries = tallyLists(list1, list2);
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].display, "b");
    EXPECT_EQ(entries[0].count1, 2);
    EXPECT_EQ(entries[0].count2, 0);
    EXPECT_EQ(entries[1].display, "A");
    EXPECT_EQ(entries[1].count1, 1);
    EXPECT_EQ(entries[1].count2, 1);
    EXPECT_EQ(entries[2].display, "c");
    EXPECT_EQ(entries[2].count2, 1);
}

// The comparison as first written down: std::map over folded keys. Any
// difference from the fast table shows up here.
Expected referenceComparison(const Lines& list1, const Lines& list2) {
    struct Tally {
        std::string display;
        int count1 = 0;
        int count2 = 0;
    };
    std::map<std::string, Tally> tally;  // std::string orders bytes as unsigned char
    // The member pointer picks which list's count to raise, so both lists go through the same
    // first-form rule.
    const auto add = [&tally](const std::string& line, int Tally::*count) {
        const std::string key = foldCase(line);
        Tally& entry = tally[key];
        // An empty display marks an entry just made by operator[]. This relies on lines being
        // non-empty; after an empty line, a later one with the same key would still look like the
        // first.
        if (entry.display.empty()) {
            entry.display = line;
        }
        ++(entry.*count);
    };
    // List 1 has to go first, since the first form met is kept and its form wins for common
    // entries.
    for (const std::string& line : list1) add(line, &Tally::count1);
    for (const std::string& line : list2) add(line, &Tally::count2);
    Expected expected;
    // The map is walked in folded key order, so appending leaves all three groups sorted without a
    // separate sort.
    for (const auto& [key, entry] : tally) {
        // An entry exists because some line raised a count, so a zero here means the other count
        // is at least 1.
        if (entry.count2 == 0) {
            expected.onlyInList1.push_back(formatSingleEntry(entry.count1, entry.display));
        } else if (entry.count1 == 0) {
            expected.onlyInList2.push_back(formatSingleEntry(entry.count2, entry.display));
        } else {
            expected.common.push_back(formatCommonEntry(entry.count1, entry.count2, entry.display));
        }
    }
    return expected;
}

TEST(ListComparison, AgreesWithReferenceOnRandomLists) {
    // A fixed seed repeats the same lists on every run, so a failing round can be reproduced.
    std::mt19937 random(7);
    // Few letters, in both cases, make repeats and case variants likely. The space after \x80 also
    // ends the hex escape, which would otherwise take in the 9.
    const std::string alphabet = test::bytes("abAB_\0\x80 9");
    const auto randomLine = [&] {
        // Lengths around the hash's 8- and 16-byte steps matter most.
        std::string line(1 + random() % 40, 'x');
        for (char& byte : line) {
            byte = alphabet[random() % alphabet.size()];
        }
        return line;
    };
    for (int round = 0; round < 200; ++round) {
        // The last rounds have enough keys for the sort's radix passes.
        const std::size_t most = round < 190 ? 300 : 8000;
        Lines list1(random() % most);
        Lines list2(random() % most);
        for (std::string& line : list1) line = randomLine();
        // About half of List 2 is drawn from List 1 to give common entries; the empty check comes
        // before the modulo, which would otherwise divide by zero.
        for (std::string& line : list2)
            line = random() % 2 != 0 && !list1.empty() ? list1[random() % list1.size()] : randomLine();
        for (std::string& line : list2) {
            // Folding about a quarter of the lines yields shared keys whose forms differ, which
            // tests that List 1's form is shown.
            if (random() % 4 == 0) line = foldCase(line);
        }
        const Expected expected = referenceComparison(list1, list2);
        SCOPED_TRACE(round);
        expectComparison(list1, list2, expected);
    }
}

// Hashes that a test controls, all keeping case variants together: with
// them every key lands in one probe chain (or a few), as a flood aimed at
// the table would make them. The tally must give the same entries, counts,
// forms and first-met order as the keyed table.
std::uint64_t constantHash(std::string_view) {
    return 0x8000000000000000ULL;
}
std::uint64_t lengthHash(std::string_view text) {
    // Folding A to Z does not change the length, so "Key" and "KEY" both give 3 << 40.
    return std::uint64_t{text.size()} << 40;
}
std::uint64_t lastByteHash(std::string_view text) {
    // Needs non-empty text for back(). The unsigned cast keeps a byte such as 0x80 from being
    // sign-extended before it is folded.
    return std::uint64_t{foldByte(static_cast<unsigned char>(text.back()))} << 56;
}

TEST(ListComparison, CollidingKeysGiveTheSameTally) {
    std::mt19937 random(11);
    for (const auto hash : {&constantHash, &lengthHash, &lastByteHash}) {
        for (const std::size_t distinct : {10U, 1500U, 6000U}) {
            Lines list1;
            Lines list2;
            // Numbers come from twice the range of the loop count, so some keys repeat. Zero to
            // two trailing NULs make keys that differ in length alone, and about a third of the
            // lines go to List 2.
            for (std::size_t i = 0; i < distinct; ++i) {
                // Short keys, and long ones alike in their first sixteen bytes.
                const std::string key = (random() % 2 == 0 ? "Key" : "A-Long-Shared-Prefix-") +
                                        std::to_string(random() % (distinct * 2)) + std::string(random() % 3, '\0');
                (random() % 3 == 0 ? list2 : list1).push_back(random() % 2 == 0 ? key : foldCase(key));
            }
            SCOPED_TRACE(distinct);
            const LineList l1 = test::toList(list1);
            const LineList l2 = test::toList(list2);
            const HashKey flooded{1, 2, hash};
            // The null replacement leaves the keyed hash in use. Its secrets differ from the
            // flooded key's, as the tally must depend on neither secrets nor hash.
            const TallyEntries expected = tallyLists(l1, l2, HashKey{3, 4, nullptr});
            const TallyEntries got = tallyLists(l1, l2, flooded);
            // Stops here on a size mismatch, because the loop below indexes both tallies by one
            // size.
            ASSERT_EQ(got.size(), expected.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].display, expected[i].display) << i;
                EXPECT_EQ(got[i].count1, expected[i].count1) << i;
                EXPECT_EQ(got[i].count2, expected[i].count2) << i;
            }
            const ListComparison result = compareLists(l1, l2, flooded);
            // The map uses no hash, so this would also catch an error that both tallies share.
            const Expected reference = referenceComparison(list1, list2);
            EXPECT_EQ(test::toStrings(result.common), reference.common);
            EXPECT_EQ(test::toStrings(result.onlyInList1), reference.onlyInList1);
            EXPECT_EQ(test::toStrings(result.onlyInList2), reference.onlyInList2);
        }
    }
}

TEST(ListComparison, EachRunDrawsItsOwnKey) {
    const HashKey first = randomHashKey();
    const HashKey second = randomHashKey();
    // One equal secret is accepted; the test fails when both halves of the key repeat.
    EXPECT_FALSE(first.secret0 == second.secret0 && first.secret1 == second.secret1);
    EXPECT_EQ(first.replacement, nullptr);
}

// Enough distinct keys to grow the table many times over.
TEST(ListComparison, ManyDistinctKeys) {
    Lines list1;
    Lines list2;
    // Multiples of 3 below 300000 number 100000, which are common and leave 200000 to List 1.
    // Multiples of 5 give 60000 "new-" keys that List 1 lacks.
    for (int i = 0; i < 300000; ++i) {
        list1.push_back("key-" + std::to_string(i));
        if (i % 3 == 0) list2.push_back("KEY-" + std::to_string(i));
        if (i % 5 == 0) list2.push_back("new-" + std::to_string(i));
    }
    const ListComparison result = compareLists(test::toList(list1), test::toList(list2));
    EXPECT_EQ(result.common.size(), 100000U);
    EXPECT_EQ(result.onlyInList1.size(), 200000U);
    EXPECT_EQ(result.onlyInList2.size(), 60000U);
    const Expected expected = referenceComparison(list1, list2);
    EXPECT_EQ(test::toStrings(result.common), expected.common);
    EXPECT_EQ(test::toStrings(result.onlyInList2), expected.onlyInList2);
}

}  // namespace
}  // namespace pairsift
