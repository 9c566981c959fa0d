// Replays the committed fuzz corpus through the same checks as the fuzz
// target, as an ordinary test (also under the sanitizer build).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pairsift/comparison_run.hpp"
#include "report_properties.hpp"

TEST(FuzzCorpus, EveryDocumentGetsAReportWithAllProperties) {
    std::size_t documents = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PAIRSIFT_FUZZ_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string document{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const std::string report = pairsift::reportFor(document);
        EXPECT_EQ(pairsift::check::reportProblems(document, report), "") << entry.path();
        EXPECT_TRUE(pairsift::reportForCopiedLines(document) == report) << entry.path() << ": copied lines differ";
        ++documents;
    }
    EXPECT_GE(documents, 10U);
}

// The checker itself must notice a wrong report.
TEST(FuzzCorpus, CheckerRejectsWrongReports) {
    const std::string document = "a\nA\nb\n\nb\nc\n";
    const std::string report = pairsift::reportFor(document);
    ASSERT_EQ(pairsift::check::reportProblems(document, report), "");
    const std::pair<std::string, std::string> faults[] = {
        {" 02   a", "  1   a"},                     // a count
        {"COMMON (1)", "COMMON (2)"},               // a banner count
        {"  1   1   b", "  1   1   B"},             // the form shown
        {"  1   c\r\n", "  1   c\r\n  1   d\r\n"},  // an entry too many
    };
    for (const auto& [from, to] : faults) {
        std::string wrong = report;
        const std::size_t at = wrong.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        wrong.replace(at, from.size(), to);
        EXPECT_NE(pairsift::check::reportProblems(document, wrong), "") << to;
    }
}
