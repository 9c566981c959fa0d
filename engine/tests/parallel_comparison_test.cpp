// The comparison over worker threads, and one worker's tally in the same pass
// that finds the lines, give the bytes of the line lists compared by one thread.
#include "pairsift/parallel_comparison.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pairsift/comparison_run.hpp"
#include "pairsift/list_block_reader.hpp"
#include "test_support.hpp"

namespace pairsift {
namespace {

using Lines = std::vector<std::string>;

std::string reportOf(const ReportPieces& pieces) {
    std::string report;
    TextAppender writer{report};
    writeReport(writer, pieces);
    return report;
}

const unsigned workerCounts[] = {1U, 2U, 3U, 8U, 64U};

// The document's report for every number of workers is reportFor's.
void expectSameReportForEveryWorkerCount(const std::string& document, const HashKey& key) {
    const std::string expected = reportFor(document);
    for (const unsigned workers : workerCounts) {
        ASSERT_EQ(reportOf(compareDocumentInPieces(document, workers, crlf, key)), expected) << workers << " workers";
    }
}

// Two texts' report for every number of workers is that of their non-blank
// lines compared by one thread.
void expectSameTextsReportForEveryWorkerCount(const std::string& text1, const std::string& text2, const HashKey& key) {
    const ListComparison single = compareLists(nonBlankLines(text1), nonBlankLines(text2), key);
    std::string report;
    TextAppender writer{report};
    writeReport(writer, single);
    for (const unsigned workers : workerCounts) {
        ASSERT_EQ(reportOf(compareTextsInPieces(text1, text2, workers, crlf, key)), report) << workers << " workers";
    }
}

std::string documentOf(const Lines& list1, const Lines& list2) {
    std::string document;
    for (const std::string& line : list1) document += line + "\n";
    document += "\n";
    for (const std::string& line : list2) document += line + "\r\n";
    return document;
}

// Random lines large enough for several workers: case variants (first-met
// forms), repeats (counts), shared prefixes (one sort range heavier than the
// rest), NUL and high bytes inside. No line is blank or ends in blanks.
Lines randomLines(std::mt19937& random, std::size_t count, std::size_t keys) {
    const std::string alphabet = test::bytes("abcAB_\0\x80 9");
    const std::string prefixes[] = {"", "item00", "/home/build/projects/src/", "x"};
    Lines lines(count);
    for (std::string& line : lines) {
        std::mt19937 keyed(static_cast<unsigned>(random() % keys));
        line = prefixes[keyed() % 4];
        const std::size_t length = 1 + keyed() % 20;
        for (std::size_t i = 0; i < length; ++i) line += alphabet[keyed() % alphabet.size()];
        line += 'z';
        for (char& byte : line) {
            if (byte >= 'a' && byte <= 'z' && random() % 3 == 0) byte = static_cast<char>(byte - 32);
        }
    }
    return lines;
}

TEST(ParallelComparison, SameBytesForAnyNumberOfWorkers) {
    std::mt19937 random(3);
    for (const std::size_t size : {10U, 70'000U, 300'000U}) {
        SCOPED_TRACE(size);
        const Lines list1 = randomLines(random, size, size / 2 + 1);
        const Lines list2 = randomLines(random, size * 2 / 3, size / 2 + 1);
        expectSameReportForEveryWorkerCount(documentOf(list1, list2), HashKey{5, 6, nullptr});
    }
}

// Hostile lists: one key a hundred thousand times, all distinct keys, an
// empty list, and keys that all collide (the tables flood, the run falls
// back) all give the single-threaded bytes.
std::uint64_t collidingHash(std::string_view) {
    return 0x8000000000000000ULL;
}

TEST(ParallelComparison, HostileListsGiveTheSameBytes) {
    Lines same(100'000, "same");
    for (std::size_t i = 0; i < same.size(); i += 2) same[i] = "SAME";
    Lines distinct;
    for (int i = 0; i < 150'000; ++i) distinct.push_back("key" + std::to_string(i));
    std::mt19937 random(9);
    const Lines mixed = randomLines(random, 80'000, 40'000);
    expectSameReportForEveryWorkerCount(documentOf(same, distinct), HashKey{1, 2, nullptr});
    expectSameReportForEveryWorkerCount(documentOf(distinct, {}), HashKey{1, 2, nullptr});
    expectSameReportForEveryWorkerCount(documentOf({}, mixed), HashKey{1, 2, nullptr});
    expectSameReportForEveryWorkerCount(documentOf(mixed, distinct), HashKey{1, 2, &collidingHash});
}

// Small documents of every line end and blank kind, so that chunks start
// and end everywhere: on blank lines, inside CR LF, on empty chunks, past
// the end of List 2.
std::string randomDocument(std::mt19937& random) {
    const std::string pieces[] = {"a",   "Bb",     " lead", "x\t",           "\0", "\n", "A", "\r\n", "\r",
                                  " \n", "\t\r\n", "\n\n",  "long line here"};
    std::string text;
    const std::size_t count = random() % 60;
    for (std::size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    return text;
}

TEST(ParallelComparison, ChunksCutAnywhereGiveTheBlockReadersLists) {
    std::mt19937 random(17);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        expectSameReportForEveryWorkerCount(randomDocument(random), HashKey{3, 4, nullptr});
    }
}

TEST(ParallelComparison, TwoTextsGiveTheSingleThreadedBytes) {
    std::mt19937 random(23);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        expectSameTextsReportForEveryWorkerCount(randomDocument(random), randomDocument(random),
                                                 HashKey{3, 4, nullptr});
    }
    const Lines list1 = randomLines(random, 70'000, 30'000);
    const Lines list2 = randomLines(random, 50'000, 30'000);
    expectSameTextsReportForEveryWorkerCount(documentOf(list1, {}), documentOf(list2, list1), HashKey{7, 8, nullptr});
    expectSameTextsReportForEveryWorkerCount(documentOf(list1, {}), documentOf(list2, list1),
                                             HashKey{7, 8, &collidingHash});
}

// A writer that sends groups whole asks for no index of their lines: every
// path (the threads, one worker, the sorting tally of a flooded table) then
// keeps none and holds the same bytes.
TEST(ParallelComparison, GroupsWithoutAnIndexHoldTheSameText) {
    std::mt19937 random(29);
    const Lines list1 = randomLines(random, 60'000, 20'000);
    const Lines list2 = randomLines(random, 40'000, 20'000);
    const std::string document = documentOf(list1, list2);
    const std::string text2 = documentOf(list2, {});
    const auto expectSameText = [](const ReportPieces& indexed, const ReportPieces& unindexed) {
        ASSERT_EQ(indexed.size(), unindexed.size());
        for (std::size_t piece = 0; piece < indexed.size(); ++piece) {
            for (const Group group : allGroups) {
                const LineList& without = linesOf(unindexed[piece], group);
                EXPECT_FALSE(without.indexed());
                // A group without an index can only be written whole.
                ASSERT_TRUE(without.textWithEnds(crlf).has_value());
                EXPECT_EQ(without.size(), linesOf(indexed[piece], group).size());
                EXPECT_EQ(without.textWithEnds(crlf), linesOf(indexed[piece], group).textWithEnds(crlf));
            }
        }
    };
    for (const HashKey& key : {HashKey{5, 6, nullptr}, HashKey{5, 6, &collidingHash}}) {
        for (const unsigned workers : workerCounts) {
            SCOPED_TRACE(testing::Message() << workers << " workers, " << (key.replacement ? "colliding" : "keyed"));
            expectSameText(compareDocumentInPieces(document, workers, crlf, key),
                           compareDocumentInPieces(document, workers, crlf, key, LineForm::report, LineBreaks::editor,
                                                   LineIndex::none));
            expectSameText(compareTextsInPieces(document, text2, workers, crlf, key, LineForm::tsv),
                           compareTextsInPieces(document, text2, workers, crlf, key, LineForm::tsv, LineBreaks::editor,
                                                LineIndex::none));
        }
    }
}

TEST(ParallelComparison, UsefulWorkersGrowWithTheText) {
    EXPECT_EQ(usefulWorkers(0, 8), 1U);
    EXPECT_EQ(usefulWorkers(100, 0), 1U);
    EXPECT_EQ(usefulWorkers(std::size_t{1} << 30, 4), 4U);
    EXPECT_LT(usefulWorkers(std::size_t{1} << 30, 1000), 1000U);
    EXPECT_LT(usefulWorkers(std::size_t{1} << 20, 64), usefulWorkers(std::size_t{1} << 24, 64));
}

// NUL-ended records (-z): CR and LF inside records, blank records cutting
// the lists, chunks cut anywhere; every worker count gives the bytes of one
// thread over the same records, in both input forms.
TEST(ParallelComparison, NulEndedRecordsGiveTheSameBytes) {
    std::mt19937 random(9);
    const std::string ends[] = {"\n", "\r", "\r\n", " \n", "x\ry"};
    const auto records = [&](std::size_t count) {
        std::string text;
        for (const std::string& line : randomLines(random, count, count / 3 + 1)) {
            text += line + ends[random() % 5] + std::string(1, '\0');
            if (random() % 5000 == 0) text += std::string(1, '\0');
        }
        return text;
    };
    const HashKey key{7, 8, nullptr};
    for (const std::size_t size : {5U, 40'000U, 200'000U}) {
        SCOPED_TRACE(size);
        const std::string document = records(size) + std::string(1, '\0') + records(size / 2);
        const auto single = [&](const ReportPieces& pieces) { return reportOf(pieces); };
        const std::string expected =
            single(compareDocumentInPieces(document, 1, crlf, key, LineForm::report, LineBreaks::nul));
        ASSERT_NE(expected, reportFor(document)) << "the records must not read as lines";
        const std::string text2 = records(size / 3);
        const std::string expectedTexts =
            single(compareTextsInPieces(document, text2, 1, crlf, key, LineForm::report, LineBreaks::nul));
        for (const unsigned workers : workerCounts) {
            ASSERT_EQ(
                reportOf(compareDocumentInPieces(document, workers, crlf, key, LineForm::report, LineBreaks::nul)),
                expected)
                << workers << " workers";
            ASSERT_EQ(
                reportOf(compareTextsInPieces(document, text2, workers, crlf, key, LineForm::report, LineBreaks::nul)),
                expectedTexts)
                << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace pairsift
