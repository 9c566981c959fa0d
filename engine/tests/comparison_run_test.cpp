// Whole runs over in-memory documents, and the order of writes.
#include "pairsift/comparison_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "pairsift/document_lines.hpp"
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

}  // namespace
}  // namespace pairsift
