// The out-of-core wing's parts on their own: the temporary formats, the key
// sample, and the first cut, which must place every line where the serial
// reader does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "out_of_core/key_sample.hpp"
#include "out_of_core/partition_files.hpp"
#include "out_of_core/piece_split.hpp"
#include "out_of_core/records.hpp"
#include "out_of_core/temporary_writer.hpp"
#include "pairsift/list_block_reader.hpp"
#include "pairsift/list_comparison.hpp"
#include "tool_error.hpp"

namespace {

using namespace pairsift;
using namespace pairsift::cli;
namespace fs = std::filesystem;

class WingParts : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        parent_ = fs::temp_directory_path() / ("pairsift-parts-" + name);
        fs::remove_all(parent_);
        fs::create_directories(parent_);
        folder_ = std::make_unique<TemporaryFolder>(parent_.string());
    }
    void TearDown() override {
        folder_.reset();
        fs::remove_all(parent_);
    }

    // A file of the folder's with `bytes`, as a writer leaves it.
    Part written(const std::string& name, const std::string& bytes, std::uint64_t records = 0) {
        TemporaryWriter writer(*folder_, name, 4096);
        writer.buffer() = bytes;
        writer.recordDone();
        writer.close();
        return Part{name, bytes.size(), records, 0};
    }

    fs::path parent_;
    std::unique_ptr<TemporaryFolder> folder_;
};

// A run's hash key as a test prints it on failure.
std::string describe(const HashKey& key) {
    return "hash key " + std::to_string(key.secret0) + " " + std::to_string(key.secret1);
}

std::vector<std::string> recordsOf(const TemporaryFolder& folder, const Part& part, std::size_t block) {
    std::vector<std::string> seen;
    forEachRecord(folder, part, block, [&](const LineRecord& record) {
        seen.push_back((record.list == ListOf::list1 ? "1:" : "2:") + std::string(record.line));
    });
    return seen;
}

// Records and entries of every length class come back as they went, through
// blocks smaller and larger than a record, and through a whole load.
TEST_F(WingParts, RecordsAndEntriesRoundTrip) {
    const std::vector<std::string> lines = {
        "", "a", std::string(127, 'b'), std::string(128, 'c'), std::string(20000, 'd'), "\r\n\0x"};
    std::string records;
    std::vector<std::string> expected;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        const ListOf list = at % 2 == 0 ? ListOf::list1 : ListOf::list2;
        appendRecord(records, list, lines[at]);
        expected.push_back((list == ListOf::list1 ? "1:" : "2:") + lines[at]);
    }
    const Part part = written("p", records, lines.size());
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
        EXPECT_EQ(recordsOf(*folder_, part, block), expected) << block;
    }
    const LoadedPart loaded = load(*folder_, part);
    ASSERT_EQ(loaded.list1.size(), 3U);
    ASSERT_EQ(loaded.list2.size(), 3U);
    EXPECT_EQ(loaded.list2[1], lines[3]);

    std::string entries;
    const std::vector<TallyEntry> tally = {{"x", 1, 0}, {std::string_view(lines[4]), 0, 7}, {"Zz", 5, 2147483647}};
    for (const TallyEntry& entry : tally) {
        appendEntry(entries, entry);
    }
    const OpenStream file = folder_->openToRead(written("r", entries).name);
    BlockReader reader(file.get(), 0, entries.size(), 3);
    TallyEntry entry;
    for (const TallyEntry& want : tally) {
        ASSERT_TRUE(reader.next(entry, parseEntry));
        EXPECT_EQ(entry.display, want.display);
        EXPECT_EQ(entry.count1, want.count1);
        EXPECT_EQ(entry.count2, want.count2);
    }
    EXPECT_FALSE(reader.next(entry, parseEntry));
}

// A file cut short anywhere inside a record, or with a byte no writer
// makes, is refused with one message: never fewer or other records.
TEST_F(WingParts, CutShortOrChangedFilesAreRefused) {
    std::string records;
    appendRecord(records, ListOf::list1, "apple");
    appendRecord(records, ListOf::list2, std::string(300, 'p'));
    const auto refused = [&](const Part& part, std::size_t block) {
        try {
            static_cast<void>(recordsOf(*folder_, part, block));
        } catch (const ToolError& error) {
            return std::string(error.what()) == "a temporary file was cut short or changed during the run";
        }
        return false;
    };
    for (std::size_t size = 1; size < records.size(); ++size) {
        if (size == 7) {
            continue;  // the first record's end: a file of one whole record
        }
        // The writer said how long the file is; it has fewer bytes, or its
        // own bytes end inside a record.
        Part part = written("cut." + std::to_string(size), records.substr(0, size));
        EXPECT_TRUE(refused(part, 5)) << size;
        part.bytes = records.size();
        EXPECT_TRUE(refused(part, 5)) << size;
        EXPECT_THROW(static_cast<void>(load(*folder_, part)), ToolError) << size;
    }
    std::string changed = records;
    changed[0] = '3';
    EXPECT_TRUE(refused(written("list", changed), 64));
    std::string endless = "1" + std::string(11, '\xFF');
    EXPECT_TRUE(refused(written("length", endless), 64));
    std::string entry;
    appendEntry(entry, TallyEntry{"x", 0, 0});
    EXPECT_THROW(forEachIn<TallyEntry>(entry, parseEntry, [](const TallyEntry&) {}), ToolError);
}

// Keys are picked by their hash, so a key is in the sample everywhere or
// nowhere, in whatever case; the splitters are distinct keys, increasing,
// that cut many keys into ranges of about the same size.
TEST(KeySampleTest, KeepsEqualKeysTogetherAndThinsEvenly) {
    // A fixed key: the mask picks about one key in 1,024, some 290 of the
    // 300,000, so that a range of an eighth holds about 37 sampled keys and
    // a random key would break the bounds below in about one run in twenty.
    const HashKey key{0x9E3779B97F4A7C15ULL, 0xD1B54A32D192ED03ULL, nullptr};
    SCOPED_TRACE(describe(key));
    // Small enough to be thinned: each key comes three times.
    KeySample sample(4096);
    for (int round = 0; round < 3; ++round) {
        for (std::uint64_t at = 0; at < 300000; ++at) {
            // The same keys in each round, in another case in the second.
            const std::string text = (round == 1 ? "KEY" : "key") + std::to_string(at * 7919 % 300000);
            sample.offer(hashOfKey(text, key), text);
        }
    }
    const std::vector<std::string> cuts = sample.splitters(8);
    ASSERT_EQ(cuts.size(), 7U);
    // Count how many of all the keys fall in each range.
    std::vector<std::string> all;
    for (int at = 0; at < 300000; ++at) {
        all.push_back("key" + std::to_string(at));
    }
    std::vector<int> ranges(8, 0);
    for (const std::string& text : all) {
        std::size_t range = 0;
        while (range < cuts.size() && !lessNoCase(text, cuts[range])) {
            ++range;
        }
        ++ranges[range];
    }
    for (const int size : ranges) {
        EXPECT_GT(size, 300000 / 8 / 2);
        EXPECT_LT(size, 300000 / 8 * 2);
    }
    for (std::size_t at = 1; at < cuts.size(); ++at) {
        EXPECT_TRUE(lessNoCase(cuts[at - 1], cuts[at]));
    }
}

// Random documents of short lines, blank-line runs (spaces, tabs, CR LF and
// lone CRs among them), split in pieces of every small size on several
// workers: each partition holds exactly the serial reader's lines of its
// keys, in document order.
TEST_F(WingParts, PieceCutEqualsTheSerialCut) {
    std::mt19937 random(20261222);
    const char* const lineEnds[] = {"\n", "\r\n", "\r"};
    const char* const blanks[] = {"", " ", "\t", "  \t"};
    const fs::path document = parent_ / "document.txt";
    for (int text = 0; text < 3000; ++text) {
        std::string bytes = random() % 5 == 0 ? "\xEF\xBB\xBF" : "";
        const int lines = static_cast<int>(random() % 40);
        for (int line = 0; line < lines; ++line) {
            if (random() % 4 == 0) {
                bytes += blanks[random() % 4];
            } else {
                bytes += std::string(1, static_cast<char>('a' + random() % 6)) + (random() % 2 ? "B" : "b");
            }
            bytes += lineEnds[random() % 3];
        }
        std::ofstream(document, std::ios::binary) << bytes;
        const OpenInput input = openInput(document.string());
        const std::string prefix = "t" + std::to_string(text);
        const HashKey key = randomHashKey();
        SCOPED_TRACE(describe(key));
        PartitionWriter writer(*folder_, prefix, 1 + random() % 4, key, 1 << 16);
        KeySample sample(1 << 16);
        ProgressLine progress(nullptr);
        splitInPieces({&input}, LineBreaks::editor, 1 + random() % 24, 1 + random() % 4, writer, sample, progress);
        const std::vector<Part> parts = writer.finish(0);

        const DocumentLists serial = readDocumentLists(withoutByteOrderMark(bytes), LineBreaks::editor);
        std::vector<std::vector<std::string>> expected(parts.size());
        for (const auto& [list, name] : {std::pair{&serial.list1, "1:"}, std::pair{&serial.list2, "2:"}}) {
            for (std::size_t at = 0; at < list->size(); ++at) {
                const std::string_view line = (*list)[at];
                expected[writer.partOf(hashOfKey(line, key))].push_back(name + std::string(line));
            }
        }
        // Document order within each partition: List 1's lines come first.
        for (std::size_t part = 0; part < parts.size(); ++part) {
            ASSERT_EQ(recordsOf(*folder_, parts[part], 4096), expected[part]) << text << ": " << bytes;
            folder_->remove(parts[part].name);
        }
    }
}

}  // namespace
