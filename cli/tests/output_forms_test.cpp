// The tool's outputs besides the report: the entries alone (--only), TSV,
// and NUL-separated records (-z), in every input form and for any -j.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "pairsift/comparison_run.hpp"
#include "tool_process.hpp"

namespace {

using namespace pairsift::testing;

// The entries of one section of a report, as first written: the lines
// after the section's banner, with the count columns cut off.
std::vector<std::string> sectionEntries(const std::string& report, const std::string& title) {
    std::vector<std::string> entries;
    std::size_t at = report.find(title);
    at = report.find("---\r\n", at) + 5;
    while (at < report.size() && report.compare(at, 2, "\r\n") != 0) {
        const std::size_t end = report.find("\r\n", at);
        const std::string line = report.substr(at, end - at);
        entries.push_back(line.substr(title == "COMMON" ? 10 : 6));
        at = end + 2;
    }
    return entries;
}

std::string joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

const std::string lists = "Pear\napple\nfig\napple\n\npear\nkiwi\nFIG\nlime\n";

// --only writes the chosen sections' entries in the report's order, from
// one document, from two files and from standard input.
TEST_F(Tool, OnlyTheEntriesOfChosenSections) {
    const std::string report = pairsift::reportFor(lists);
    const std::vector<std::string> common = sectionEntries(report, "COMMON");
    const std::vector<std::string> one = sectionEntries(report, "LIST 1 ONLY");
    const std::vector<std::string> two = sectionEntries(report, "LIST 2 ONLY");
    ASSERT_EQ(common, (std::vector<std::string>{"fig", "Pear"}));
    ASSERT_EQ(one, std::vector<std::string>{"apple"});
    ASSERT_EQ(two, (std::vector<std::string>{"kiwi", "lime"}));

    const fs::path document = file("lists.txt", lists);
    const fs::path first = file("a.txt", lists.substr(0, lists.find("\n\n") + 1));
    const fs::path second = file("b.txt", lists.substr(lists.find("\n\n") + 2));
    struct Case {
        std::string only;
        std::string expected;
    };
    const Case cases[] = {
        {"--only=list1", joined(one, "\n")},
        {"--only=common,list2", joined(common, "\n") + joined(two, "\n")},
        {"--only=list2,common", joined(common, "\n") + joined(two, "\n")},
        {"--format=entries", joined(common, "\n") + joined(one, "\n") + joined(two, "\n")},
        {"--only list2 --eol=crlf", joined(two, "\r\n")},
        {"--only=common --format=tsv", "common\t1\t1\tfig\ncommon\t1\t1\tPear\n"},
    };
    for (const Case& c : cases) {
        for (const std::string& input : {q(document), q(first) + " " + q(second), "- " + q(second)}) {
            const Outcome outcome = run(c.only + " " + input, lists.substr(0, lists.find("\n\n") + 1));
            EXPECT_EQ(outcome.status, 0) << c.only << " " << input << outcome.err;
            EXPECT_EQ(outcome.out, c.expected) << c.only << " " << input;
        }
    }
    for (const std::string bad : {"--only=list1 --format=report", "--only=list3", "--only=", "--only=list1,",
                                  "--only=list1 -d", "--format=entries -i"}) {
        const Outcome outcome = run(bad + " " + q(document));
        EXPECT_EQ(outcome.status, 2) << bad;
        EXPECT_EQ(outcome.out, "") << bad;
        EXPECT_EQ(outcome.err.rfind("pairsift: ", 0), 0U) << bad << outcome.err;
    }
    EXPECT_EQ(readAll(document), lists);
}

// The README's reader of TSV: every escaped entry reads back exactly, here
// entries holding each byte from 1 to 255 (records read with -z, so that CR
// and LF can be inside them).
TEST_F(Tool, TsvEntriesReadBackThroughTheDocumentedReader) {
    std::string records;
    std::vector<std::string> entries;
    for (int byte = 1; byte < 256; ++byte) {
        const std::string entry = "x" + std::string(1, static_cast<char>(byte)) + "y" + std::to_string(byte);
        entries.push_back(entry);
        records += entry + std::string(1, '\0');
    }
    const fs::path list1 = file("bytes.lst", records);
    const fs::path list2 = file("empty.lst", "");
    const std::string reader =
        " | while IFS=\"$(printf '\\t')\" read -r section count1 count2 entry; do "
        "printf '%b\\n' \"$entry\"; done";
    for (const std::string shell : {"sh", "bash"}) {
        // Escaped TSV holds no LF of its own, so -z's NULs can become LFs.
        const std::string command =
            "'" PAIRSIFT_TOOL "' -z --format=tsv " + q(list1) + " " + q(list2) + " | tr '\\000' '\\n'" + reader;
        const fs::path out = dir_ / "read-back";
        ASSERT_EQ(std::system((shell + " -c " + shellWord(command) + " > " + q(out)).c_str()), 0);
        std::string expected;
        std::vector<std::string> sorted = entries;
        // Report order: by bytes folded to lower case.
        std::sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                const auto lower = [](char c) {
                    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                };
                return lower(x) < lower(y);
            });
        });
        EXPECT_TRUE(readAll(out) == joined(sorted, "\n")) << shell;
    }
}

// -z: a NUL ends each record and each output line; CR and LF inside a
// record are part of it, trimmed only at its end; an empty record cuts the
// lists. -d and -i keep the document's bytes.
TEST_F(Tool, ZeroTerminatedRecords) {
    const std::string nul(1, '\0');
    const std::string records =
        "a\nb" + nul + "Two\rlines" + nul + "end \r\n" + nul + nul + "A\nB" + nul + "two\rLINES";
    // The same lists as LF-separated lines, with CR and LF spelt out.
    const std::string spelt =
        "a\x01"
        "b\nTwo\x02lines\nend\n\nA\x01"
        "B\ntwo\x02LINES\n";
    std::string expected;
    for (const char byte : pairsift::reportFor(spelt)) {
        expected += byte == '\x01' ? std::string("\n") : byte == '\x02' ? std::string("\r") : std::string(1, byte);
    }
    std::string withNul;
    for (std::size_t at = 0; at < expected.size(); ++at) {
        if (expected.compare(at, 2, "\r\n") == 0) {
            withNul += nul;
            ++at;
        } else {
            withNul += expected[at];
        }
    }
    const fs::path input = file("records.bin", records);
    EXPECT_TRUE(run("-z " + q(input)).out == withNul);
    EXPECT_TRUE(run("--zero-terminated", records).out == withNul);
    EXPECT_TRUE(run("-zd " + q(input)).out == records + withNul);
    EXPECT_EQ(run("-z --only=common " + q(input)).out, "a\nb" + nul + "Two\rlines" + nul);
    EXPECT_EQ(run("-z --only=list1 --format=tsv " + q(input)).out, "list1\t1\t0\tend" + nul);

    // Two files, as find -print0 writes them.
    const fs::path tree = dir_ / "tree";
    fs::create_directories(tree / "sub");
    writeAll(tree / "sub" / "new\nline", "");
    writeAll(tree / "kept", "");
    const fs::path known = file("known.lst", "./kept" + nul + "./gone" + nul);
    ASSERT_EQ(std::system(("cd " + q(tree) + " && find . -type f -print0 > " + q(dir_ / "found.lst")).c_str()), 0);
    const Outcome found = run("-z --only=list1 " + q(dir_ / "found.lst") + " " + q(known));
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "./sub/new\nline" + nul);

    const fs::path target = file("in-place.bin", records);
    EXPECT_EQ(run("-zi " + q(target)).status, 0);
    EXPECT_TRUE(readAll(target) == records + withNul);
    const Outcome eol = run("-z --eol=lf " + q(input));
    EXPECT_EQ(eol.status, 2);
    EXPECT_NE(eol.err.find("--eol cannot be used with --zero-terminated"), std::string::npos) << eol.err;
}

// TSV, entries and -z give the same bytes for every number of workers, on a
// document large enough to be split between them.
TEST_F(Tool, EveryOutputGivesTheSameBytesForAnyWorkers) {
    std::string document;
    for (int i = 0; i < 200'000; ++i) document += (i % 3 == 0 ? "Key\\" : "key\\") + std::to_string(i % 90'000) + "\n";
    document += "\n";
    for (int i = 0; i < 150'000; ++i) document += "KEY\\" + std::to_string(i % 120'000 + 40'000) + "\n";
    std::string records = document;
    for (char& byte : records) byte = byte == '\n' ? '\0' : byte;
    const fs::path input = file("big.txt", document);
    const fs::path zeroes = file("big.bin", records);
    const fs::path second = file("second.txt", document.substr(document.size() / 3));
    for (const std::string& mode :
         {"--format=tsv " + q(input), "--only=list1,list2 " + q(input),
          "--format=entries " + q(input) + " " + q(second), "-z " + q(zeroes), "-z --format=tsv " + q(zeroes)}) {
        const Outcome single = run("-j1 " + mode);
        EXPECT_EQ(single.status, 0) << mode << single.err;
        EXPECT_GT(single.out.size(), 100'000U) << mode;
        for (const std::string jobs : {"-j2", "-j7", "-j16"}) {
            EXPECT_TRUE(run(jobs + " " + mode).out == single.out) << jobs << " " << mode;
        }
    }
}

}  // namespace
