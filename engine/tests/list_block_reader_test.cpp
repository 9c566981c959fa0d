// Cutting List 1 and List 2 out of a run of lines.
#include "pairsift/list_block_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace pairsift {
namespace {

using Lines = std::vector<std::string>;
using test::bytes;

// A line source over given lines that records which lines were fetched.
struct RecordingSource {
    Lines lines;
    // In call order with repeats kept, so a test can tell a line read twice from one read once.
    std::vector<std::uint64_t> fetched;

    // The buffer is overwritten on each call. An index past the last line makes at() throw, so a
    // reader that overruns its line count fails the test instead of passing unnoticed.
    void operator()(std::uint64_t index, std::string& buffer) {
        fetched.push_back(index);
        buffer = lines.at(static_cast<std::size_t>(index));
    }
};

TEST(TrimLineEnd, CutsOnlyTheFiveBytesAtTheEnd) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    // The five bytes are space, tab, \r, \n and NUL, in any mix, and cutting stops at the first
    // other byte from the end: "a\r\rb\r" loses only its last \r. Form feed, vertical tab and the
    // two-byte no-break space count as text, and leading blanks stay.
    const Case cases[] = {
        {"apple\r\n", "apple"},
        {"apple \t \r\n", "apple"},
        {"  indented  \n", "  indented"},
        {bytes("nul\0 \0\t\r\n"), "nul"},
        {bytes("\0\0 \t"), ""},
        {"form feed\f  \r\n", "form feed\f"},
        {"vertical tab\v\n", "vertical tab\v"},
        {"nbsp\xC2\xA0\r\n", "nbsp\xC2\xA0"},
        {"\xC2\xA0", "\xC2\xA0"},
        {"a\r\rb\r", "a\r\rb"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimLineEnd(c.text), c.trimmed);
    }
}

// Each line's list as the cut steps over a picture of lines: 'x' a line
// with text, '.' a blank one; the answer spells 1, 2 or '-' for none.
TEST(BlockCut, StepsGiveEachLineItsList) {
    struct Case {
        const char* lines;
        const char* lists;
        BlockCut::Place placeAfter;
    };
    // In "x.x.x.x" the first x is list 1, the blank moves the cut between the lists, the next x is
    // list 2, and the blank after it ends the cut for good, so the last two x get '-'. Without
    // that closing blank, as in "x..x", the cut is still inside list 2 at the end.
    const Case cases[] = {
        {"", "", BlockCut::Place::beforeList1},           {"..", "--", BlockCut::Place::beforeList1},
        {"xx", "11", BlockCut::Place::inList1},           {".x.", "-1-", BlockCut::Place::betweenLists},
        {"x..x", "1--2", BlockCut::Place::inList2},       {"..xx...xx.x", "--11---22--", BlockCut::Place::pastEnd},
        {"x.x.x.x", "1-2----", BlockCut::Place::pastEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        BlockCut cut;
        std::string lists;
        for (const char* line = c.lines; *line != '\0'; ++line) {
            const ListOf list = cut.step(*line == '.');
            lists += list == ListOf::list1 ? '1' : list == ListOf::list2 ? '2' : '-';
        }
        EXPECT_EQ(lists, c.lists);
        EXPECT_EQ(cut.place(), c.placeAfter);
    }
}

// The cursor carries the position from one call to the next: the first call leaves it on the blank
// line that ended list 1, and the second skips blanks from there. After both it stands on the
// blank that ended list 2, or at the line count if the lines ran out first. In "third block
// ignored" that blank is index 3, so "c" is never reached.
TEST(ReadListBlock, TwoCallsWithOneCursor) {
    struct Case {
        const char* name;
        Lines lines;
        Lines list1;
        Lines list2;
        std::uint64_t cursorAfter;
    };
    const Case cases[] = {
        {"two blocks", {"a\r\n", "b\r\n", "\r\n", "c\r\n", "d"}, {"a", "b"}, {"c", "d"}, 5},
        {"single block", {"a\n", "b"}, {"a", "b"}, {}, 2},
        {"blank lines only", {"\n", " \t\n", ""}, {}, {}, 3},
        {"one empty line", {""}, {}, {}, 1},
        {"blank lines before and between", {"\n", "\n", "a\n", "\n", " \n", "\t\n", "b\n"}, {"a"}, {"b"}, 7},
        {"spaces and tabs separate", {"a\n", " \t \n", "b\n"}, {"a"}, {"b"}, 3},
        {"third block ignored", {"a\n", "\n", "b\n", "\n", "c\n"}, {"a"}, {"b"}, 3},
        {"NUL-only line is blank", {"a\n", bytes("\0 \0\r\n"), "b"}, {"a"}, {"b"}, 3},
        {"form feed line is not blank", {"a\n", "\f\n", "b"}, {"a", "\f", "b"}, {}, 3},
        {"no-break space line is not blank", {"a\n", "\xC2\xA0\n", "b"}, {"a", "\xC2\xA0", "b"}, {}, 3},
        {"leading spaces stay", {"  a  \n", "\tb\t\n"}, {"  a", "\tb"}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSource source{c.lines, {}};
        std::uint64_t cursor = 0;
        const LineList list1 = readListBlock(source, cursor, c.lines.size());
        const LineList list2 = readListBlock(source, cursor, c.lines.size());
        EXPECT_EQ(test::toStrings(list1), c.list1);
        EXPECT_EQ(test::toStrings(list2), c.list2);
        EXPECT_EQ(cursor, c.cursorAfter);
    }
}

TEST(ReadListBlock, FetchesFirstLineTwiceAndNothingAfterTheBlock) {
    RecordingSource source{{"\n", "a\n", "b\n", "\n", "\n", "c\n", "\n", "later\n", "more\n"}, {}};
    std::uint64_t cursor = 0;
    static_cast<void>(readListBlock(source, cursor, source.lines.size()));
    EXPECT_EQ(source.fetched, (std::vector<std::uint64_t>{0, 1, 1, 2, 3}));
    EXPECT_EQ(cursor, 3U);
    source.fetched.clear();
    static_cast<void>(readListBlock(source, cursor, source.lines.size()));
    EXPECT_EQ(source.fetched, (std::vector<std::uint64_t>{3, 4, 5, 5, 6}));
    EXPECT_EQ(cursor, 6U);
}

TEST(ReadListBlock, CursorAtTheEndFetchesNothing) {
    RecordingSource source{{"a\n", "b"}, {}};
    std::uint64_t cursor = 0;
    static_cast<void>(readListBlock(source, cursor, 2));
    // The first call took both lines and left the cursor at 2, the line count. Its fetches are
    // dropped here so that the check below sees only the second call's.
    source.fetched.clear();
    EXPECT_TRUE(readListBlock(source, cursor, 2).empty());
    EXPECT_TRUE(source.fetched.empty());
}

// The one-pass reader of a text in memory against the line-by-line reader
// over DocumentLines, on random texts of line-end and blank bytes, so that
// line ends fall on every offset within and across the scanned blocks.
TEST(ReadDocumentLists, SameListsAsTheLineByLineReader) {
    // A fixed seed gives the same texts on every run, so a failing round can be repeated.
    std::mt19937 random(7);
    // \r and \n are listed more than once to make pairs, lone ends and runs of blank lines
    // frequent in short texts.
    const std::string alphabet = bytes("aB \t\r\n\0\r\n\n");
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 90, 'a');
        for (char& byte : text) {
            byte = alphabet[random() % alphabet.size()];
        }
        SCOPED_TRACE(::testing::PrintToString(text));
        // With nul breaks only NUL ends a line, so \r and \n become ordinary bytes that matter
        // only when trimmed from a line's end.
        for (const LineBreaks breaks : {LineBreaks::editor, LineBreaks::nul}) {
            DocumentLines lines(text, breaks);
            // Starts at 1 because the text after the last line end is a line too, even when empty.
            std::uint64_t count = 1;
            for (std::size_t at = 0; at < text.size(); ++at) {
                // A \r right before \n is not counted here, since the \n counts for the pair:
                // "a\r\n\rb" gives 1 + 1 + 1 = 3 lines.
                const bool loneReturn = text[at] == '\r' && (at + 1 == text.size() || text[at + 1] != '\n');
                count += breaks == LineBreaks::nul ? text[at] == '\0' : text[at] == '\n' || loneReturn;
            }
            EXPECT_EQ(countLines(text, breaks), count);
            // Gathers the text lines of every block, also those after the second, which the two
            // lists leave out.
            Lines nonBlank;
            for (std::uint64_t line = 0; line < lines.lineCount(); ++line) {
                if (trimmedLength(lines.line(line)) > 0) {
                    nonBlank.push_back(trimLineEnd(lines.line(line)));
                }
            }
            EXPECT_EQ(test::toStrings(nonBlankLines(text, breaks)), nonBlank);
            std::uint64_t cursor = 0;
            // List 1 must be read first: both calls move the same cursor, and the second block is
            // found only from where the first ended.
            const LineList list1 = readListBlock(lines, cursor, lines.lineCount());
            const LineList list2 = readListBlock(lines, cursor, lines.lineCount());
            const DocumentLists lists = readDocumentLists(text, breaks);
            EXPECT_EQ(test::toStrings(lists.list1), test::toStrings(list1));
            EXPECT_EQ(test::toStrings(lists.list2), test::toStrings(list2));
        }
    }
}

}  // namespace
}  // namespace pairsift
