// The comparison over worker threads gives the single-threaded bytes.
#include "pairsift/parallel_comparison.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "pairsift/case_folding.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/list_block_reader.hpp"
#include "test_support.hpp"

namespace pairsift {
namespace {

using Lines = std::vector<std::string>;

void expectSameForEveryWorkerCount(const Lines& lines1, const Lines& lines2, const HashKey& key) {
    const LineList list1 = test::toList(lines1);
    const LineList list2 = test::toList(lines2);
    const ListComparison expected = compareLists(list1, list2, key);
    for (const unsigned workers : {1U, 2U, 3U, 8U, 64U}) {
        SCOPED_TRACE(workers);
        const ListComparison got = compareListsInParallel(list1, list2, workers, key);
        EXPECT_EQ(test::toStrings(got.common), test::toStrings(expected.common));
        EXPECT_EQ(test::toStrings(got.onlyInList1), test::toStrings(expected.onlyInList1));
        EXPECT_EQ(test::toStrings(got.onlyInList2), test::toStrings(expected.onlyInList2));
    }
}

// Random lists large enough for several workers: case variants (first-met
// forms), repeats (counts), shared prefixes (one sort range heavier than the
// rest), NUL and high bytes.
Lines randomLines(std::mt19937& random, std::size_t count, std::size_t keys) {
    const std::string alphabet = test::bytes("abcAB_\0\x80 9");
    const std::string prefixes[] = {"", "item00", "/home/build/projects/src/", "x"};
    Lines lines(count);
    for (std::string& line : lines) {
        std::mt19937 keyed(static_cast<unsigned>(random() % keys));
        line = prefixes[keyed() % 4];
        const std::size_t length = 1 + keyed() % 20;
        for (std::size_t i = 0; i < length; ++i) line += alphabet[keyed() % alphabet.size()];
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
        expectSameForEveryWorkerCount(list1, list2, HashKey{5, 6, nullptr});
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
    expectSameForEveryWorkerCount(same, distinct, HashKey{1, 2, nullptr});
    expectSameForEveryWorkerCount(distinct, {}, HashKey{1, 2, nullptr});
    expectSameForEveryWorkerCount({}, mixed, HashKey{1, 2, nullptr});
    expectSameForEveryWorkerCount(mixed, distinct, HashKey{1, 2, &collidingHash});
}

// The lists cut by several readers are the single reader's, whatever the
// line ends, blank lines and where the slices fall.
TEST(ParallelReading, SameListsAsTheBlockReader) {
    std::mt19937 random(17);
    const std::string pieces[] = {"a",    "Bb", " lead", "x\t",    "\0",   "\n",
                                  "\r\n", "\r", " \n",   "\t\r\n", "\n\n", "long line here"};
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t count = random() % 60;
        for (std::size_t i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
        DocumentLines lines(text);
        std::uint64_t cursor = 0;
        const LineList expected1 = readListBlock(lines, cursor, lines.lineCount());
        const LineList expected2 = readListBlock(lines, cursor, lines.lineCount());
        for (const unsigned workers : {1U, 2U, 3U, 8U}) {
            const DocumentLists got = readListsInParallel(text, workers);
            ASSERT_EQ(test::toStrings(got.list1), test::toStrings(expected1)) << round << " " << workers;
            ASSERT_EQ(test::toStrings(got.list2), test::toStrings(expected2)) << round << " " << workers;
        }
    }
}

}  // namespace
}  // namespace pairsift
