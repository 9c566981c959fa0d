// The tool run as a process on temporary files: modes, in-place safety and
// the error paths.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "in_place/in_place.hpp"
#include "input_file.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/document_lines.hpp"
#include "report_properties.hpp"
#include "tool_process.hpp"

namespace {

using namespace pairsift::testing;

// Both are read during static initialization, before any test runs. The tests share them as the
// standard input and its expected report.
const std::string example = readAll(PAIRSIFT_EXAMPLES_DIR "/fruit.txt");
const std::string exampleReport = readAll(PAIRSIFT_EXAMPLES_DIR "/fruit.report");

TEST_F(Tool, ReportAndDocumentModes) {
    const fs::path input = file("fruit.txt", example);
    struct Case {
        std::string arguments;
        std::string expected;
    };
    // Each case gets the example on standard input as well, so a missing FILE and "-" can be
    // tested beside a named file. In document mode the expected output starts with the input, byte
    // for byte.
    const Case cases[] = {
        {q(input), exampleReport},
        {"", exampleReport},
        {"-", exampleReport},
        {"-d " + q(input), example + exampleReport},
        {"--document -", example + exampleReport},
        {"-- " + q(input), exampleReport},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments, example);
        EXPECT_EQ(outcome.status, 0) << c.arguments;
        EXPECT_EQ(outcome.out, c.expected) << c.arguments;
        EXPECT_EQ(outcome.err, "") << c.arguments;
    }
}

// --document is the input followed by the report, whatever the bytes.
TEST_F(Tool, DocumentModeIsInputThenReport) {
    // These mix lone CR, CRLF, NUL bytes, invalid UTF-8, a missing last line end and an empty
    // input. The one with NULs needs an explicit length, since a plain literal would end at the
    // first of them.
    const std::string inputs[] = {
        "",
        "a\nb",
        "a\rA\r\rb\r",
        std::string("n\0l\r\n\0\n\nN\0L\n", 13),
        "\xC3\x89mile\n\xFF\xFE\x80\n\n\xC3\xA9mile\n",
        "x\r\n\r\ny\r\n\r\nrest\r\n",
    };
    for (const std::string& input : inputs) {
        const Outcome report = run("", input);
        const Outcome document = run("-d", input);
        EXPECT_EQ(report.status, 0);
        EXPECT_EQ(report.out, pairsift::reportFor(input));
        EXPECT_EQ(document.status, 0);
        EXPECT_EQ(document.out, input + report.out);
    }
}

// The mode has no rights for others and differs between owner and group, so a replacement file
// made with default permissions would show up in the comparison below.
TEST_F(Tool, InPlaceAppendsAndKeepsPermissions) {
    const fs::path target = file("lists.txt", example);
    ::chmod(target.c_str(), 0640);
    const Outcome outcome = run("-i " + q(target));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(readAll(target), example + exampleReport);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);

    // Root keeps the file's owner; anyone else cannot change owners.
    if (::geteuid() == 0) {
        // The uid and gid 65534 differ from root's, so a replacement left with the owner of the
        // running process would be noticed.
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
        EXPECT_EQ(run("-i " + q(target)).status, 0);
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534U);
        EXPECT_EQ(info.st_gid, 65534U);
        // The second run reads the file the first one left, so its report is computed for the
        // example with a report already behind it.
        EXPECT_EQ(readAll(target), example + exampleReport + pairsift::reportFor(example + exampleReport));
    }
    // The four are the target and three files that come from run(): where a test starts the tool
    // without run(), as InterruptedRunLeavesNoTemporary does, only the target is counted.
    EXPECT_EQ(entriesIn(dir_), 4) << "no temporary left";
}

// The link lies in another folder than its target. Replacing the path as given would put a regular
// file where the link was and leave the target as it is, so both the link's type and the target's
// bytes are checked.
TEST_F(Tool, InPlaceThroughALinkWritesTheTarget) {
    const fs::path target = file("target.txt", example);
    fs::create_directories(dir_ / "links");
    fs::create_symlink(target, dir_ / "links" / "link.txt");
    const Outcome outcome = run("--in-place " + q(dir_ / "links" / "link.txt"));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "links" / "link.txt"));
    EXPECT_EQ(readAll(target), example + exampleReport);
}

TEST_F(Tool, BadUse) {
    const fs::path input = file("in.txt", example);
    fs::create_directories(dir_ / "folder");
    struct Case {
        std::string arguments;
        std::string mentions;
    };
    // `mentions` is a fragment that the message must contain, so that a case cannot pass because
    // of some other error. For "-i -" it is FILE: a result written in place needs a real path, not
    // standard input.
    const Case cases[] = {
        {"--frobnicate", "--frobnicate"},
        {"-x " + q(input), "-x"},
        {"-i -d " + q(input), "together"},
        {"--document --in-place " + q(input), "together"},
        {q(dir_ / "missing.txt"), "missing.txt"},
        {"-i " + q(dir_ / "missing.txt"), "missing.txt"},
        {q(dir_ / "folder"), "directory"},
        {"-i", "FILE"},
        {"-i -", "FILE"},
        {"-i /dev/null", "not a regular file"},
        {q(input) + " " + q(input) + " " + q(input), "at most two FILEs"},
        {"-d " + q(input) + " " + q(input), "--document takes one FILE"},
        {"-i " + q(input) + " " + q(input), "--in-place takes one FILE"},
        {"--format=tsv -d " + q(input), "--format=tsv cannot be used with --document"},
        {"--format tsv -i " + q(input), "--format=tsv cannot be used with --in-place"},
        {"''", "empty FILE"},
        {"- -", "only one of FILE1 and FILE2"},
        {"--eol=cr " + q(input), "--eol: invalid value 'cr' (allowed: crlf, lf, auto)"},
        {"--format=json " + q(input), "--format: invalid value 'json' (allowed: report, tsv, entries)"},
        {"--eol", "--eol needs a value"},
        {"-j0 " + q(input), "--jobs: invalid value '0' (allowed: a number of workers, 1 or more)"},
        {"--jobs=many " + q(input), "--jobs: invalid value 'many'"},
        {"-j", "-j needs a value"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments, example);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.out, "") << c.arguments;
        // Each failure has the same shape: status 2, nothing on standard output, and exactly one
        // line on standard error that starts with the tool's name.
        EXPECT_EQ(outcome.err.rfind("pairsift: ", 0), 0U) << outcome.err;
        EXPECT_NE(outcome.err.find(c.mentions), std::string::npos) << outcome.err;
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
    EXPECT_EQ(readAll(input), example);
    // A run as root that replaced the path instead of refusing it would have turned the device
    // into an ordinary file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Help and version that cannot be written fail like every other write.
    for (const std::string option : {"--help", "--version"}) {
        const fs::path err = dir_ / "full.err";
        // Every write to /dev/full fails with "No space left on device". The command is built here
        // because standard output has to go to that device and not to a file that can be read
        // back.
        const int status = std::system(("'" PAIRSIFT_TOOL "' " + option + " >/dev/full 2>" + q(err)).c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << option;
        EXPECT_EQ(readAll(err), "pairsift: cannot write standard output: No space left on device\n") << option;
    }
}

// Two files: every non-blank line of each is a list, whatever its blank
// lines and line ends; either may be standard input or a pipe.
TEST_F(Tool, TwoFiles) {
    // List 1 has an empty line, a line of spaces and mixed line ends; list 2 has a lone CR and no
    // final line end. The expected report comes from one document with those blank lines taken out
    // and a single one between the lists, since in a document a blank line would end list 1.
    const std::string a = "apple\nPear\n\n  \napple\r\n";
    const std::string b = "pear\rfig";
    const std::string expected = pairsift::reportFor("apple\nPear\napple\n\npear\nfig\n");
    const fs::path fileA = file("a.txt", a);
    const fs::path fileB = file("b.txt", b);
    struct Case {
        std::string arguments;
        std::string input;
        std::string shell;  // run through bash for process substitution
    };
    const Case cases[] = {
        {q(fileA) + " " + q(fileB), "", ""},
        {"- " + q(fileB), a, ""},
        {q(fileA) + " -", b, ""},
        {"<(cat " + q(fileA) + ") <(cat " + q(fileB) + ")", "", "bash"},
    };
    for (const Case& c : cases) {
        Outcome outcome;
        if (c.shell.empty()) {
            outcome = run(c.arguments, c.input);
        } else {
            // The inner command has quoted paths already, so q() quotes it once more as the single
            // argument of bash -c. Process substitution is not part of the plain sh that
            // std::system starts.
            const fs::path out = dir_ / "substituted";
            const std::string command = "'" PAIRSIFT_TOOL "' " + c.arguments + " >" + q(out);
            const int status = std::system(("bash -c " + q(command)).c_str());
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            outcome.out = readAll(out);
        }
        EXPECT_EQ(outcome.status, 0) << c.arguments << outcome.err;
        EXPECT_EQ(outcome.out, expected) << c.arguments;
    }
}

// Every spelling of the worker count, and every count, give the same bytes
// on a document large enough to be split between many workers, in every
// mode and with either line end.
TEST_F(Tool, WorkerCountsGiveTheSameReport) {
    std::string document;
    // Keys 0 to 19,999 come three times and the rest up to 89,999 twice, as 200,000 is twice
    // 90,000 plus 20,000. List 2 below runs from 40,000 to 159,999 in capitals, so 50,000 keys,
    // 40,000 to 89,999, are common and match only when case is ignored.
    for (int i = 0; i < 200'000; ++i) document += (i % 3 == 0 ? "Key" : "key") + std::to_string(i % 90'000) + "\n";
    document += "\n";
    for (int i = 0; i < 150'000; ++i) document += "KEY" + std::to_string(i % 120'000 + 40'000) + "\n";
    const fs::path input = file("big.txt", document);
    // The cut may fall inside a line, which does no harm: the rest of that line is simply another
    // entry.
    const fs::path second = file("second.txt", document.substr(document.size() / 3));
    const std::string expected = pairsift::reportFor(document);
    for (const std::string jobs : {"-j1", "-j 2", "-j3", "--jobs=8", "--jobs 64", ""}) {
        const Outcome outcome = run(jobs + " " + q(input));
        EXPECT_EQ(outcome.status, 0) << jobs << outcome.err;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two reports of this size.
        EXPECT_TRUE(outcome.out == expected) << jobs;
    }
    for (const std::string& mode : {"--eol=lf " + q(input), "-d " + q(input), q(input) + " " + q(second),
                                    "--eol=lf " + q(input) + " " + q(second)}) {
        const std::string single = run("-j1 " + mode).out;
        // Two failing runs would both give an empty output and so agree; this makes sure there is
        // something to compare.
        EXPECT_FALSE(single.empty()) << mode;
        for (const std::string jobs : {"-j2", "-j7", "-j16"}) {
            EXPECT_TRUE(run(jobs + " " + mode).out == single) << jobs << " " << mode;
        }
    }
}

// A leading UTF-8 byte-order mark stays outside the text, as in the editor.
TEST_F(Tool, ByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    const fs::path withMark = file("bom.txt", bom + example);
    EXPECT_EQ(run(q(withMark)).out, exampleReport);
    EXPECT_EQ(run("-d " + q(withMark)).out, bom + example + exampleReport);
    ASSERT_EQ(run("-i " + q(withMark)).status, 0);
    EXPECT_EQ(readAll(withMark), bom + example + exampleReport);
    // Both files start with the mark. If it stayed in the text, list 1's first "apple" would
    // differ from its second and "pear" would no longer match "Pear", so the report could not
    // equal the example's.
    const fs::path list1 = file("l1.txt", bom + "apple\nPear\napple\n");
    const fs::path list2 = file("l2.txt", bom + "pear\nfig\n");
    EXPECT_EQ(run(q(list1) + " " + q(list2)).out, exampleReport);
}

// Turns each CRLF into LF and keeps a lone CR: "a\r\nb\rc" becomes "a\nb\rc". At the last
// character compare() sees only one byte, which cannot equal the pair, so nothing is read past the
// end.
std::string withLf(std::string text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "\r\n") == 0) ++at;
        out += text[at];
    }
    return out;
}

TEST_F(Tool, LineEnds) {
    struct Case {
        std::string document;
        std::string option;
        bool lf;
    };
    const std::string lfDoc = "apple\nPear\napple\n\npear\nfig\n";
    const std::string crlfDoc = "apple\r\nPear\r\napple\r\n\r\npear\r\nfig\r\n";
    const std::string crDoc = "apple\rPear\rapple\r\rpear\rfig\r";
    const std::string noEnd = "apple";
    // Without --eol the report has CRLF even for an LF document. With auto, a document of lone CRs
    // and one without any line end also get CRLF; only a first line end that is a lone LF gives
    // LF.
    const Case cases[] = {
        {lfDoc, "", false},           {lfDoc, "--eol=crlf", false},   {lfDoc, "--eol=lf", true},
        {lfDoc, "--eol auto", true},  {crlfDoc, "--eol=auto", false}, {crlfDoc, "--eol=lf", true},
        {crDoc, "--eol=auto", false}, {noEnd, "--eol=auto", false},   {noEnd, "--eol=lf", true},
    };
    for (const Case& c : cases) {
        const fs::path input = file("eol.txt", c.document);
        const std::string report = pairsift::reportFor(c.document);
        const Outcome outcome = run(c.option + " " + q(input));
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, c.lf ? withLf(report) : report) << c.option << " on " << c.document;
        // The option applies to the report alone: the document in front of it keeps its own line
        // ends, so it is not passed through withLf.
        EXPECT_EQ(run("-d " + c.option + " " + q(input)).out, c.document + (c.lf ? withLf(report) : report));
    }
    // Two files: the first line end of FILE1, or of FILE2 when FILE1 has none.
    const fs::path bare = file("bare.txt", "apple");
    const fs::path lfList = file("lf.txt", "pear\n");
    // The first file has no line end, so the LF of the second decides and no CR may appear
    // anywhere in the output.
    EXPECT_EQ(run("--eol=auto " + q(bare) + " " + q(lfList)).out.find('\r'), std::string::npos);
}

// TSV: the report's entries, in its order, with plain counts; a tab or a
// backslash in an entry is escaped, a NUL byte kept.
TEST_F(Tool, TsvFormat) {
    // The 21 bytes include a NUL, hence the explicit length. The line with one space is blank and
    // divides the lists: list 1 has "b\tx" twice in different case, "A" and "c\0d", and list 2 has
    // "a", "zz" and the 120 copies of "Many" added next.
    std::string document = std::string("b\tx\nA\nB\tX\nc\0d\n \na\nzz\n", 21);
    for (int i = 0; i < 120; ++i) document += "Many\n";
    const fs::path input = file("tsv.txt", document);
    // The spelling is that of the first occurrence: "A" from list 1 stands for "a" too, and "b\tx"
    // for "B\tX". Within a group the higher count goes first, so "Many" with 120 precedes "zz",
    // although it comes later in the document.
    const std::string expected = "common\t1\t1\tA\n" + std::string("list1\t2\t0\tb\\tx\n") +
                                 std::string("list1\t1\t0\tc\0d\n", 14) + "list2\t0\t120\tMany\nlist2\t0\t1\tzz\n";
    const Outcome outcome = run("--format=tsv " + q(input));
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, expected);
    std::string crlfExpected;
    for (const char byte : expected) crlfExpected += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    EXPECT_EQ(run("--format tsv --eol=crlf " + q(input)).out, crlfExpected);
}

TEST_F(Tool, VersionAndHelp) {
    const Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    // The whole text is compared, so a new version number has to be entered here as well.
    EXPECT_EQ(version.out, "pairsift 1.4.7.0\n");
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: pairsift", 0), 0U);
    EXPECT_NE(help.out.find("--in-place"), std::string::npos);
    EXPECT_EQ(help.err, "");
}

TEST_F(Tool, FileSizeLimitLeavesTheOriginal) {
    // The file has 400,004 bytes, while 300 blocks are 153,600 or 307,200, so the copy alone hits
    // the limit before any report is written.
    std::string big(400000, 'x');
    big += "\n\ny\n";
    const fs::path target = file("big.txt", big);
    // 300 blocks (of 512 bytes in dash, 1024 in bash): less than the file.
    const Outcome outcome = run("-i " + q(target), "", "ulimit -f 300; ");
    // Going over the limit raises SIGXFSZ, which by default kills the process. An exit status of 2
    // with a message shows that the tool outlives the signal and handles the failed write.
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err.rfind("pairsift: ", 0), 0U);
    EXPECT_NE(outcome.err.find("left unchanged"), std::string::npos) << outcome.err;
    EXPECT_EQ(readAll(target), big);
    EXPECT_EQ(entriesIn(dir_), 4) << "no temporary left";
}

TEST_F(Tool, UnwritableDirectoryLeavesTheOriginal) {
    fs::create_directories(dir_ / "locked");
    // The file is writable and only its folder refuses new entries, so the failure must come from
    // creating the temporary file. The opened mode of dir_ lets the other user reach the folder at
    // all.
    const fs::path target = dir_ / "locked" / "lists.txt";
    writeAll(target, example);
    ::chmod(target.c_str(), 0666);  // the file may be written, its folder not
    ::chmod((dir_ / "locked").c_str(), 0555);
    ::chmod(dir_.c_str(), 0755);
    // Root writes anywhere: run the tool as nobody, who may read the file.
    const Outcome outcome = run("-i " + q(target), "", asNobody());
    EXPECT_EQ(outcome.status, 2) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("pairsift: cannot create a file beside ", 0), 0U) << outcome.err;
    EXPECT_NE(outcome.err.find("left unchanged"), std::string::npos) << outcome.err;
    EXPECT_EQ(readAll(target), example);
    EXPECT_EQ(entriesIn(dir_ / "locked"), 1);
}

TEST_F(Tool, UnreadableFile) {
    const fs::path secret = file("secret.txt", example);
    ::chmod(secret.c_str(), 0200);
    ::chmod(dir_.c_str(), 0755);
    // The mode 0200 gives nobody but root the right to read, and in each mode the tool must stop
    // at opening the file with nothing written.
    for (const std::string mode : {"", "-d ", "-i "}) {
        const Outcome outcome = run(mode + q(secret), "", asNobody());
        EXPECT_EQ(outcome.status, 2) << mode;
        EXPECT_EQ(outcome.out, "") << mode;
        EXPECT_EQ(outcome.err.rfind("pairsift: cannot open '", 0), 0U) << outcome.err;
        EXPECT_NE(outcome.err.find("secret.txt"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(readAll(secret), example);
}

// Inputs that are hostile in shape; each report is checked for its numbers.
TEST_F(Tool, HostileDocuments) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) {
        // CR and LF would end the line, which leaves 254 entries. The 26 capitals fold onto their
        // small letters, so 254 - 26 = 228 distinct entries remain, the count expected in COMMON
        // below.
        if (byte != '\n' && byte != '\r') everyByte += std::string("x") + static_cast<char>(byte) + "y\n";
    }
    std::string blanks;
    // All six kinds are blank lines, the last with a NUL and a space. The order matters: a lone CR
    // is followed by a space, so it does not join the next LF into one line end.
    const std::string kinds[] = {"\n", "\r\n", "\r", " \n", "\t\r\n", std::string("\0 \n", 3)};
    for (int i = 0; i < 500000; ++i) blanks += kinds[i % 6];
    blanks += "a\n";
    // These thousand blank lines together make one division between the lists. The expected line
    // "1 1 a" needs "a" in list 1 and "A" in list 2, so the blank lines in front of "a" must not
    // have ended list 1 early.
    for (int i = 0; i < 1000; ++i) blanks += "\t \r\n";
    blanks += "A\n";
    std::string copies;
    // The copies differ in case and line end but are one entry, counted 100,000 times in list 1
    // and 10,000 times in list 2. It is shown as "same", its first spelling.
    for (int i = 0; i < 100000; ++i) copies += i % 2 == 0 ? "same\n" : "SAME\r\n";
    copies += "\n";
    for (int i = 0; i < 10000; ++i) copies += "Same\n";

    struct Case {
        const char* name;
        std::string document;
        std::string mustContain;
    };
    const Case cases[] = {
        {"only NUL bytes", std::string(100000, '\0'), "COMMON (0)"},
        {"every byte value", everyByte + "\n" + everyByte, "COMMON (228)"},
        {"half a million blank lines", blanks, "  1   1   a\r\n"},
        {"a hundred thousand copies", copies, " 100000  10000   same\r\n"},
    };
    for (const Case& c : cases) {
        const fs::path input = file("hostile.txt", c.document);
        const Outcome outcome = run(q(input));
        EXPECT_EQ(outcome.status, 0) << c.name;
        EXPECT_EQ(outcome.out, pairsift::reportFor(c.document)) << c.name;
        // Equality with reportFor shows that the tool and the library agree, but an error common
        // to both would pass it; this compares the report with the document.
        EXPECT_EQ(pairsift::check::reportProblems(c.document, outcome.out), "") << c.name;
        EXPECT_NE(outcome.out.find(c.mustContain), std::string::npos) << c.name;
    }
}

// Two runs at once take turns: both reports end up in the file.
TEST_F(Tool, TwoRunsAtOnceKeepBothReports) {
    const fs::path target = dir_ / "shared.txt";
    const std::string tool = "'" PAIRSIFT_TOOL "'";
    // Whether the two runs overlap depends on timing, so the race is tried 40 times.
    for (int round = 0; round < 40; ++round) {
        writeAll(target, example);
        // The first run goes to the background and the second starts at once. The second's status
        // is saved in b before wait overwrites $?, and the final test makes the whole line fail if
        // either run failed.
        const Outcome outcome = run("-i " + q(target) + " & a=$!; " + tool + " -i " + q(target) +
                                    "; b=$?; wait $a; test $? -eq 0 -a $b -eq 0");
        ASSERT_EQ(outcome.status, 0) << round << outcome.err;
        // Either run may go first. The later one sees the earlier report in its input, and for
        // this example its own report is still the same, so the expected bytes do not depend on
        // the order.
        ASSERT_EQ(readAll(target), example + exampleReport + exampleReport) << "round " << round;
    }
}

// What the file had survives: mode, owner and group, its ACL and its extended
// attributes; and a group that cannot be kept gets no rights.
TEST_F(Tool, InPlaceKeepsAclAndAttributes) {
    if (std::system("command -v setfacl >/dev/null && command -v setfattr >/dev/null") != 0) {
        GTEST_SKIP() << "setfacl and setfattr (Debian's acl and attr) are not installed";
    }
    const fs::path target = file("acl.txt", example);
    const std::string t = q(target);
    // With an ACL, the group bits of the mode show the mask, here rw-, while the owning group
    // itself has only r--. Copying the mode alone would keep 660 and still lose this difference
    // and the entry for user 1234.
    ASSERT_EQ(std::system(("chown root:nogroup " + t + " && chmod 660 " + t +
                           " && setfacl -m group::r--,user:1234:rw-,mask::rw- " + t +
                           " && setfattr -n user.note -v kept " + t)
                              .c_str()),
              0);
    // The headers of getfacl and getfattr are left out, and stat adds mode, owner and group, so
    // one string comparison covers everything that must survive.
    const std::string shell =
        "getfacl -cp " + t + "; getfattr -d --absolute-names " + t + " | grep -v '^#'; stat -c %a:%U:%G " + t;
    const auto snapshot = [&] {
        const fs::path out = dir_ / "attributes";
        std::system(("{ " + shell + "; } >'" + out.string() + "' 2>&1").c_str());
        return readAll(out);
    };
    const std::string before = snapshot();
    // These two checks make sure that the attributes were really set. On a file system that
    // dropped them, equal snapshots before and after would prove nothing.
    ASSERT_NE(before.find("user:1234:rw-"), std::string::npos) << before;
    ASSERT_NE(before.find("user.note=\"kept\""), std::string::npos) << before;
    const Outcome outcome = run("-i " + t);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readAll(target), example + exampleReport);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Tool, GroupThatCannotBeKeptGetsNoRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
    fs::create_directories(dir_ / "open");
    ::chmod((dir_ / "open").c_str(), 0777);
    ::chmod(dir_.c_str(), 0755);
    const fs::path target = dir_ / "open" / "lists.txt";
    writeAll(target, example);
    ::chown(target.c_str(), 0, 0);
    ::chmod(target.c_str(), 0666);
    const Outcome outcome = run("-i " + q(target), "", asNobody());
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    struct stat record {};
    ASSERT_EQ(::stat(target.c_str(), &record), 0);
    EXPECT_EQ(record.st_uid, 65534U);
    // The new file belongs to the user who ran the tool, who cannot give it to root's group. The
    // group bits are therefore cleared, 0666 to 0606, or another group would gain the rights meant
    // for the old one.
    EXPECT_EQ(record.st_mode & 07777, 0606U) << std::oct << (record.st_mode & 07777);
    EXPECT_EQ(readAll(target), example + exampleReport);
}

// Refused before a byte is read, and without waiting on a FIFO; and a file
// the user may not write is refused rather than replaced through the folder.
TEST_F(Tool, InPlaceRefusesWhatItCannotReplace) {
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end. With the
    // timeout in front, a run that hangs ends with a status other than 2 instead of blocking the
    // tests.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    const fs::path readOnly = file("read-only.txt", example);
    ::chmod(readOnly.c_str(), 0644);
    ::chmod(dir_.c_str(), 0777);
    struct Case {
        std::string arguments;
        std::string prefix;
        std::string message;
    };
    const Case cases[] = {
        {"-i " + q(dir_ / "fifo"), "timeout 10 ",
         "pairsift: " + q(dir_ / "fifo") + " is not a regular file; left unchanged\n"},
        {"-i /dev/zero", "timeout 10 ", "pairsift: '/dev/zero' is not a regular file; left unchanged\n"},
        // <(...): a pipe under /dev/fd, whose link leads to no path.
        {"-i /dev/fd/3", "bash -c 'exec 3< <(echo x); exec \"$0\" \"$@\"' ",
         "pairsift: '/dev/fd/3' is not a regular file; left unchanged\n"},
        {"-i " + q(readOnly), asNobody(), "pairsift: " + q(readOnly) + " is not writable; left unchanged\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments, "", c.prefix);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.err, c.message);
    }
    EXPECT_EQ(readAll(readOnly), example);
}

// An interrupted run removes its temporary file and dies of the signal.
TEST_F(Tool, InterruptedRunLeavesNoTemporary) {
    std::string big;
    // The input is large so that the temporary file exists long enough to be seen and the signal
    // arrives while the run is still working.
    for (int i = 0; i < 3'000'000; ++i) big += "entry" + std::to_string(i % 700'000) + "\n";
    big += "\nentry1\n";
    const fs::path target = file("big.txt", big);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // The tool is started by fork and exec, without a shell between, so that the pid, the
        // signal and the wait status are its own.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(PAIRSIFT_TOOL, PAIRSIFT_TOOL, "-i", target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        bool seen = false;
        // The wait ends as soon as a name with ".pairsift-" appears, or after 20,000 polls of half
        // a millisecond, at least ten seconds.
        for (int poll = 0; poll < 20000 && !seen; ++poll) {
            for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
                seen = seen || entry.path().filename().string().find(".pairsift-") != std::string::npos;
            }
            if (!seen) ::usleep(500);
        }
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // This is asserted only after waitpid, so that the child is gone even when the test stops
        // here.
        ASSERT_TRUE(seen) << "the run never made its temporary file";
        // The process must end by the signal itself and not by an exit code, so that a calling
        // shell can tell that the run was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << " status " << status;
        EXPECT_EQ(entriesIn(dir_), 1) << "signal " << signal;
        EXPECT_EQ(readAll(target), big);
    }
}

// Names at the file system's limit, and names that would break a message.
TEST_F(Tool, AwkwardNames) {
    // Common file systems allow 255 bytes in a name. A temporary name made by adding ".pairsift-"
    // to these 250 would have 260 and could not be created.
    const std::string longName(250, 'n');
    const fs::path target = file(longName, example);
    const Outcome outcome = run("-i " + q(target));
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(readAll(target), example + exampleReport);

    const std::string odd = "a\nb\033[31mc";
    const Outcome missing = run("-i " + q(dir_ / odd));
    EXPECT_EQ(missing.status, 2);
    // A newline or an escape code in a name is shown in the shell's $'...' form, between quoted
    // parts: 'a'$'\n''b'. The message stays on one line and cannot change the terminal's colours.
    const std::string quoted = "'" + dir_.string() + "/a'$'\\n''b'$'\\033''[31mc'";
    EXPECT_EQ(missing.err, "pairsift: cannot open " + quoted + ": No such file or directory\n");
    // The shell turns this into one argument with a newline and a single quote in it. The message
    // must write the quote as '\'' and the newline as $'\n'.
    const Outcome option = run("'--bad\nit'\\''s'");
    EXPECT_EQ(option.err, "pairsift: unknown option '--bad'$'\\n''it'\\''s' (see pairsift --help)\n");
}

TEST_F(Tool, OutOfMemoryInPlainWords) {
    if (PAIRSIFT_SANITIZED) GTEST_SKIP() << "a sanitizer's shadow memory does not start under ulimit -v";
    std::string big;
    // Every line is a different entry, which leaves no duplicates to save memory on. The file has
    // about 25 MB and the limit, counted in KiB, is about 117 MiB, so the text alone would fit.
    for (int i = 0; i < 2'000'000; ++i) big += "entry" + std::to_string(i) + "\n";
    const fs::path target = file("huge.txt", big);
    const Outcome outcome = run("-i " + q(target), "", "ulimit -v 120000; ");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "pairsift: out of memory; " + q(target) + " left unchanged\n");
    EXPECT_EQ(readAll(target), big);
}

}  // namespace
