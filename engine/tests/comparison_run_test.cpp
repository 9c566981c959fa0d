// Whole runs over in-memory documents, and the order of writes.
#include "pairsift/comparison_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "pairsift/document_lines.hpp"
#include "pairsift/list_block_reader.hpp"
#include "test_support.hpp"

namespace pairsift {
namespace {

// Golden file: the example document next to the report it must get. A
// mismatch leaves a .new file beside the expected one, to diff.
TEST(ReportWriter, ExampleDocumentGetsItsGoldenReport) {
    const std::string dir = PAIRSIFT_EXAMPLES_DIR;
    const std::string report = reportFor(test::readFile(dir + "/fruit.txt"));
    const std::string expected = test::readFile(dir + "/fruit.report");
    ASSERT_FALSE(expected.empty());
    if (report != expected) {
        std::ofstream(dir + "/fruit.report.new", std::ios::binary) << report;
    }
    EXPECT_EQ(report, expected);
}

struct RecordingWriter {
    std::vector<std::string> calls;

    void appendText(std::string_view text) { calls.push_back("text:" + std::string(text)); }
    void appendLines(const LineList& lines) {
        std::string call = "lines:";
        for (const std::string_view line : lines) {
            call.append(line).append("|");
        }
        calls.push_back(call);
    }
};

TEST(ReportWriter, SectionsInFixedOrderEvenWhenEmpty) {
    DocumentLines document("a\n\nA\n");
    RecordingWriter writer;
    runComparison(document, document.lineCount(), writer);
    const std::vector<std::string> expected = {
        "text:" + formatCommonHeader(1),
        "lines:  1   1   a|",
        "text:" + formatListHeader(listOneTitle, 0),
        "lines:",
        "text:" + formatListHeader(listTwoTitle, 0),
        "lines:",
    };
    EXPECT_EQ(writer.calls, expected);
}

// A writer that makes room hears the report's exact size before its first
// piece: bytes and lines, for every shape of group.
TEST(ReportWriter, RoomIsMadeForTheExactReport) {
    struct Sizing {
        std::string out;
        std::vector<ReportSize> asked;
        TextAppender appender{out};

        void makeRoom(ReportSize size) {
            EXPECT_TRUE(out.empty()) << "room is made before the first piece";
            asked.push_back(size);
        }
        void appendText(std::string_view text) { appender.appendText(text); }
        void appendLines(const LineList& lines) { appender.appendLines(lines); }
    };
    for (const std::string text :
         {"", "a\n", "a\n\nA\n", "Pear\r\napple\r\napple\r\n\r\nfig\r\npear\r\n", "x\n\ny\nz\n\nleft alone\n"}) {
        SCOPED_TRACE(text);
        DocumentLines document(text);
        Sizing writer;
        runComparison(document, document.lineCount(), writer);
        ASSERT_EQ(writer.asked.size(), 1U);
        EXPECT_EQ(writer.asked[0].bytes, writer.out.size());
        EXPECT_EQ(writer.asked[0].lines,
                  static_cast<std::uint64_t>(std::count(writer.out.begin(), writer.out.end(), '\n')));
        EXPECT_EQ(writer.out, reportFor(text));
    }
}

// A writer that takes groups whole is handed them without an index of their
// lines, and gets the same report as one that reads them line by line; so
// does the plugin's way, each line copied out of its source.
template <bool whole>
struct GroupWriter {
    static constexpr bool takesGroupsWhole = whole;
    std::string out;
    std::vector<bool> indexed;

    void appendText(std::string_view text) { out.append(text).append(crlf); }
    void appendLines(const LineList& lines) {
        indexed.push_back(lines.indexed());
        if constexpr (whole) {
            out.append(lines.textWithEnds(crlf).value());
        } else {
            for (const std::string_view line : lines) {
                out.append(line).append(crlf);
            }
        }
    }
};

TEST(ReportWriter, WholeGroupsComeWithoutAnIndex) {
    const std::string text = "Pear\r\napple\r\napple\r\n\r\nfig\r\npear\r\nFIG\r\n";
    DocumentLines document(text);
    const auto copied = [&document](std::uint64_t line, std::string& buffer) { buffer.assign(document.line(line)); };
    GroupWriter<true> whole;
    GroupWriter<false> byLine;
    GroupWriter<true> wholeCopied;
    runComparison(document, document.lineCount(), whole);
    runComparison(document, document.lineCount(), byLine);
    runComparison(copied, document.lineCount(), wholeCopied);
    EXPECT_EQ(whole.out, reportFor(text));
    EXPECT_EQ(byLine.out, whole.out);
    EXPECT_EQ(wholeCopied.out, whole.out);
    EXPECT_EQ(whole.indexed, std::vector<bool>(3, false));
    EXPECT_EQ(wholeCopied.indexed, std::vector<bool>(3, false));
    EXPECT_EQ(byLine.indexed, std::vector<bool>(3, true));
}

// The report's first bytes as they follow the document's last line.
std::string head(const std::string& report) {
    return report.substr(0, 27);
}

TEST(ReportWriter, Documents) {
    const std::string banner = "\r\n\r\n=====================\r\n";
    struct Case {
        const char* name;
        std::string document;
        std::string expected;
    };
    const Case cases[] = {
        {"empty document", "",
         banner + "     COMMON (0)\r\n=====================\r\n L1  L2\r\n---------\r\n" + banner +
             "   LIST 1 ONLY (0)\r\n=====================\r\n  #\r\n-----\r\n" + banner +
             "   LIST 2 ONLY (0)\r\n=====================\r\n  #\r\n-----\r\n"},
        {"text after the two blocks is ignored", "x\n\ny\n\nz\n",
         banner + "     COMMON (0)\r\n=====================\r\n L1  L2\r\n---------\r\n" + banner +
             "   LIST 1 ONLY (1)\r\n=====================\r\n  #\r\n-----\r\n  1   x\r\n" + banner +
             "   LIST 2 ONLY (1)\r\n=====================\r\n  #\r\n-----\r\n  1   y\r\n"},
        {"CR-only line ends", "a\rA\r\rb",
         banner + "     COMMON (0)\r\n=====================\r\n L1  L2\r\n---------\r\n" + banner +
             "   LIST 1 ONLY (1)\r\n=====================\r\n  #\r\n-----\r\n 02   a\r\n" + banner +
             "   LIST 2 ONLY (1)\r\n=====================\r\n  #\r\n-----\r\n  1   b\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reportFor(c.document), c.expected) << c.name;
    }
}

TEST(ReportWriter, SecondRunsOnTheGrownDocument) {
    // Two blocks: a second run reads the same lists and appends the same report.
    std::string document = "apple\nPear\napple\n\npear\nfig";
    const std::string first = reportFor(document);
    document += first;
    EXPECT_EQ(reportFor(document), first);
    // No final line end: the report's first line end completes the last line.
    EXPECT_EQ(document.substr(0, 30), "apple\nPear\napple\n\npear\nfig\r\n\r\n");

    // One block: the second run compares it with the common banner's lines.
    std::string single = "b\na\n";
    const std::string firstSingle = reportFor(single);
    EXPECT_NE(firstSingle.find("LIST 1 ONLY (2)"), std::string::npos);
    single += firstSingle;
    const std::string second = reportFor(single);
    EXPECT_NE(second.find("COMMON (0)"), std::string::npos);
    EXPECT_NE(second.find("LIST 1 ONLY (2)\r\n=====================\r\n  #\r\n-----\r\n  1   a\r\n  1   b\r\n"),
              std::string::npos);
    EXPECT_NE(
        second.find("LIST 2 ONLY (4)\r\n=====================\r\n  #\r\n-----\r\n"
                    "  1        COMMON (0)\r\n  1    L1  L2\r\n  1   ---------\r\n 02   =====================\r\n"),
        std::string::npos);
    EXPECT_EQ(head(first), "\r\n\r\n=====================\r\n");
}

// The report of the lists as read into LineLists and tallied whole: the way
// the lines tallied as they are read must match.
std::string reportOfTheLists(std::string_view document) {
    const DocumentLists lists = readDocumentLists(document);
    const ListComparison result = compareLists(lists.list1, lists.list2, randomHashKey(), LineForm::report, crlf);
    std::string report;
    TextAppender writer{report};
    writeReport(writer, result);
    return report;
}

// Empty when equal, else where they part: a diff of reports this long would
// not fit in memory.
std::string whereTheyPart(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return {};
    }
    const auto at = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first;
    const auto offset = static_cast<std::size_t>(at - actual.begin());
    return "at byte " + std::to_string(offset) + " of " + std::to_string(actual.size()) + " (expected " +
           std::to_string(expected.size()) + "): \"" + actual.substr(offset, 40) + "\" against \"" +
           expected.substr(offset, 40) + "\"";
}

std::uint64_t oneHashForAll(std::string_view) {
    return 42;
}

// Documents for the tally as lines are read, each for one of its seams:
// the table widened once the keys outgrow its first size, lines longer
// than a batch's room and than a block of first forms, and batches that
// end on their own or early.
std::vector<std::pair<std::string, std::string>> documentsForTheTallyAsRead() {
    constexpr unsigned seed = 20270103;
    std::mt19937 draw(seed);
    std::vector<std::pair<std::string, std::string>> documents;
    const auto numbered = [&draw](std::size_t lines, std::uint32_t keys) {
        std::string text;
        for (std::size_t list = 0; list < 2; ++list) {
            for (std::size_t i = 0; i < lines; ++i) {
                const auto key = static_cast<std::uint32_t>(draw() % keys);
                text += (draw() % 2 == 0 ? "w" : "W") + std::to_string(key) + (draw() % 3 == 0 ? "\r\n" : "\n");
            }
            text += "\n";
        }
        return text;
    };
    documents.emplace_back("few keys, many lines", numbered(70'000, 300));
    documents.emplace_back("keys past the first table", numbered(80'000, 60'000));
    std::string long1(100'000, 'x');
    std::string long2(5'000'000, 'y');
    documents.emplace_back("lines past a batch's room and a block of first forms",
                           "a\n" + long1 + "\nb\n" + long2 + "\n\n" + long2 + "\nA\n" + long1 + "\nc\n");
    documents.emplace_back("a batch's worth exactly", numbered(32, 8));
    documents.emplace_back("no lists", "\n\n\n");
    return documents;
}

TEST(ReportWriter, LinesTalliedAsReadGiveTheReportOfTheLists) {
    for (const auto& [name, document] : documentsForTheTallyAsRead()) {
        SCOPED_TRACE(name + " (seed 20270103)");
        const std::string expected = reportOfTheLists(document);
        EXPECT_EQ(whereTheyPart(reportFor(document), expected), "");
        EXPECT_EQ(whereTheyPart(reportForCopiedLines(document), expected), "");
    }
}

// A hash that the lines defeat floods the table on the way: the lines are
// read again and tallied by sorting, to the same report.
TEST(ReportWriter, AFloodedTallyAsReadReadsTheListsAgain) {
    HashKey flooding;
    flooding.replacement = oneHashForAll;
    for (const auto& [name, document] : documentsForTheTallyAsRead()) {
        SCOPED_TRACE(name + " (seed 20270103)");
        const std::string expected = reportOfTheLists(document);
        EXPECT_EQ(whereTheyPart(reportFor(document, flooding), expected), "");
        EXPECT_EQ(whereTheyPart(reportForCopiedLines(document, flooding), expected), "");
    }
    // A flood found when the lines run out: every fetch of the reading
    // once more, in the same order.
    const std::string document = "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\n\nk\n";
    DocumentLines lines(document);
    std::vector<std::uint64_t> fetched;
    const auto source = [&](std::uint64_t line, std::string& buffer) {
        fetched.push_back(line);
        buffer.assign(lines.line(line));
    };
    std::uint64_t cursor = 0;
    static_cast<void>(readListBlock(source, cursor, lines.lineCount()));
    static_cast<void>(readListBlock(source, cursor, lines.lineCount()));
    std::vector<std::uint64_t> twice = fetched;
    twice.insert(twice.end(), fetched.begin(), fetched.end());
    fetched.clear();
    std::string report;
    TextAppender writer{report};
    runComparison(source, lines.lineCount(), writer, flooding);
    EXPECT_EQ(report, reportOfTheLists(document));
    EXPECT_EQ(fetched, twice);
}

}  // namespace
}  // namespace pairsift
