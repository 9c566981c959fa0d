// Out of core: under a tiny budget (many partitions, cut again), the same
// bytes as in memory for every form; faults end with nothing written and no
// temporary file left, signals included.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <random>
#include <string>
#include <thread>

#include "progress_line.hpp"
#include "tool_process.hpp"

namespace {

using namespace pairsift::testing;

using OutOfCore = Tool;

// Mixed-case words from a small pool, so that keys repeat across and within
// the lists, with the line end given.
std::string words(std::mt19937& random, int count, const std::string& end) {
    // The pool has to keep exactly ten entries, since the draw below takes random() % 10. It mixes
    // cases, a space and a tab inside a word, and a word with bytes outside ASCII. "_id" begins
    // with a byte that lies between 'Z' and 'a', so its place among the others depends on which
    // way letters are folded.
    static const char* const pool[] = {"apple", "Pear", "fig", "KIWI", "plum",
                                       "a b",   "x\ty", "Zed", "_id",  "\xC3\xA9t\xC3\xA9"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string word = pool[random() % 10];
        // Ten words with 400 numbers give 4,000 possible keys when case is ignored, so lists of a
        // few thousand lines share many keys and repeat some of their own.
        word += std::to_string(random() % 400);
        if (random() % 3 == 0) {
            for (char& c : word) {
                // Only ASCII a to z change, by 32: 'p' (112) becomes 'P' (80). The bytes of the
                // accented word fall outside the range and stay valid UTF-8.
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            }
        }
        text += word + (random() % 7 == 0 ? "  " : "") + end;
    }
    return text;
}

// The run without a budget is the reference, so this shows that both ways agree, not that the
// output itself is right. The scoped trace names the document and form that differ.
TEST_F(OutOfCore, SameBytesAsInMemoryForEveryForm) {
    // A fixed seed keeps a failure repeatable. The order in which the two words() calls of one
    // expression draw from the generator is left to the compiler, so another build may get other
    // text; both runs read the same file, so the comparison holds either way.
    std::mt19937 random(7);
    // These 20,000 lines differ only in case and so are one key. Partitions are chosen by the hash
    // of the key, so cutting again can never divide them, however far they exceed the budget.
    const std::string repeated = [] {
        std::string text;
        for (int i = 0; i < 20000; ++i) {
            text += i % 2 == 0 ? "same\n" : "SAME\n";
        }
        return text;
    }();
    struct Document {
        const char* name;
        std::string bytes;
    };
    // Each words() text already ends its last line, so the line ends added after it form the blank
    // lines between the lists. The others cover a blank line holding a space, a last line without
    // an end, a document of blank lines only, and one with no second list.
    const Document documents[] = {
        {"words", words(random, 3000, "\n") + "\n\n" + words(random, 3000, "\n") + "\nthird\nblock\n"},
        {"crlf, bom, no last end",
         "\xEF\xBB\xBF" + words(random, 2000, "\r\n") + "\r\n \r\n" + words(random, 2000, "\r\n") + "last"},
        {"one key repeated", repeated + "\n" + repeated},
        {"empty lists", "\n\n \n"},
        {"list 1 only", words(random, 500, "\n")},
        {"lone CRs", words(random, 800, "\r") + "\r\r" + words(random, 800, "\r")},
    };
    const char* const forms[] = {"", "-d", "--format=tsv", "--only=list1,list2", "--format=entries -j1", "--eol=auto"};
    // The runs get a folder of the test's own through -T, so any entry counted there afterwards
    // was left behind by the tool.
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    for (const Document& document : documents) {
        const fs::path path = file("doc.txt", document.bytes);
        for (const char* form : forms) {
            SCOPED_TRACE(std::string(document.name) + ", '" + form + "'");
            const Outcome inMemory = run(std::string(form) + " " + q(path));
            const Outcome outOfCore = run(std::string(form) + " -S 1b -T " + q(temporary) + " " + q(path));
            // A failed reference would make the comparison below meaningless, so it ends the test,
            // while a failed out-of-core run is recorded and the loop goes on.
            ASSERT_EQ(inMemory.status, 0) << inMemory.err;
            EXPECT_EQ(outOfCore.status, 0) << outOfCore.err;
            EXPECT_EQ(outOfCore.out, inMemory.out);
            EXPECT_EQ(entriesIn(temporary), 0);
        }
    }
    // A budget that several workers share: partitions merged range by range
    // at once.
    const fs::path shared = file("shared.txt", words(random, 150000, "\n") + "\n" + words(random, 150000, "\r\n"));
    for (const char* form : forms) {
        SCOPED_TRACE(std::string("shared budget, '") + form + "'");
        const Outcome inMemory = run(std::string(form) + " " + q(shared));
        const Outcome outOfCore = run(std::string(form) + " -S 24M -j4 -T " + q(temporary) + " " + q(shared));
        EXPECT_EQ(outOfCore.status, 0) << outOfCore.err;
        EXPECT_EQ(outOfCore.out, inMemory.out);
    }
    // The two-file form and -z records.
    const fs::path first = file("one.txt", words(random, 3000, "\n"));
    const fs::path second = file("two.txt", "\xEF\xBB\xBF" + words(random, 3000, "\r\n"));
    // An empty record separates the two lists here, as a blank line does in text. The records of
    // the second list carry a newline before their NUL; the explicit length 2 is needed because a
    // string built from the bare literal would stop at the NUL.
    const fs::path records = file("records", words(random, 1000, std::string(1, '\0')) + std::string(1, '\0') +
                                                 words(random, 1000, std::string("\n\0", 2)));
    // --eol=auto by a line end only in FILE2, or past the first mebibyte.
    const fs::path bare = file("bare.txt", "no line end");
    // 3 << 19 is 1,572,864 bytes, half a mebibyte past the first one, so a look at the first
    // mebibyte alone meets no line end at all.
    const fs::path longFirst =
        file("long.txt", std::string(std::size_t{3} << 19, 'x') + "\n" + words(random, 500, "\r\n"));
    // The file without a line end is paired once with a CR LF file and once with an LF file, so
    // the choice has to follow FILE2 in both directions.
    for (const std::string& arguments :
         {q(first) + " " + q(second), "--format=tsv " + q(second) + " " + q(first), "-z " + q(records),
          "-z --only=common " + q(first) + " " + q(records), "--eol=auto " + q(bare) + " " + q(second),
          "--eol=auto " + q(longFirst), "--eol=auto " + q(bare) + " " + q(first)}) {
        SCOPED_TRACE(arguments);
        const Outcome inMemory = run(arguments);
        const Outcome outOfCore = run("--memory=1K -T " + q(temporary) + " " + arguments);
        ASSERT_EQ(inMemory.status, 0) << inMemory.err;
        EXPECT_EQ(outOfCore.status, 0) << outOfCore.err;
        EXPECT_EQ(outOfCore.out, inMemory.out);
    }
    EXPECT_EQ(entriesIn(temporary), 0);
}

// The split's pieces (64 KiB under -S 1b) may end anywhere: inside a CR LF,
// in a run of blank lines, in a line longer than several pieces.
TEST_F(OutOfCore, PiecesMayEndAnywhere) {
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    // A piece of 64 KiB ends before offset 65536, and the first CR stands at 65530 + shift. With
    // shift 5 the CR is at 65535 and its LF at 65536, so the boundary splits that pair; with shift
    // 0 it splits the CR LF of the blank line after "A". The 200,000 bytes of 'c' are longer than
    // three pieces (196,608).
    for (std::size_t shift = 0; shift < 10; ++shift) {
        const std::string text = std::string(65530 + shift, 'a') + "\r\nA\r\n\r\n  \r\nb\r\n" +
                                 std::string(200000, 'c') + "\r\n\r\rB\ra\r\n \n\nthird\n";
        const fs::path path = file("doc.txt", text);
        // The last form gives the same file as both lists, so the same awkward boundaries occur in
        // each.
        for (const std::string& arguments : {q(path), "-d " + q(path), q(path) + " " + q(path)}) {
            SCOPED_TRACE(std::to_string(shift) + ": " + arguments);
            const Outcome inMemory = run(arguments);
            const Outcome outOfCore = run("-S 1b -T " + q(temporary) + " " + arguments);
            ASSERT_EQ(inMemory.status, 0) << inMemory.err;
            EXPECT_EQ(outOfCore.status, 0) << outOfCore.err;
            EXPECT_EQ(outOfCore.out, inMemory.out);
        }
    }
}

// Standard input and named pipes start in memory and are spooled once past the
// budget (at once under -S 1b, part-way under 8M); -i goes out of core by
// its size. The bytes are those of an in-memory run.
TEST_F(OutOfCore, StreamsAndInPlaceGiveTheSameBytes) {
    std::mt19937 random(5);
    std::string padded;
    for (int i = 0; i < 120000; ++i) {
        // 120,000 draws from 90,000 names make repeats certain, and every fifth line ends in CR
        // LF, so line ends are mixed within each list.
        padded += "entry-with-a-longer-name-" + std::to_string(random() % 90000) + (i % 5 == 0 ? "\r\n" : "\n");
        // Entry 60000 has already ended its line, so this extra newline is the blank line that
        // starts the second list.
        if (i == 60000) {
            padded += "\n";
        }
    }
    const fs::path small = file("small.txt", words(random, 3000, "\n") + "\n" + words(random, 3000, "\n"));
    const fs::path large = file("large.txt", padded);
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    const std::string tmp = " -T " + q(temporary);
    const fs::path fifo = dir_ / "fifo";
    // This must succeed before going on: without the pipe, the shell's redirection below would
    // create an ordinary file of that name and no stream would be tested.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {small, large}) {
        for (const char* budget : {" -S 1b", " -S 8M"}) {
            for (const char* form : {"", "-d", "--format=tsv"}) {
                SCOPED_TRACE(path.filename().string() + budget + " '" + form + "'");
                const std::string content = readAll(path);
                const Outcome inMemory = run(std::string(form) + " " + q(path));
                ASSERT_EQ(inMemory.status, 0) << inMemory.err;
                const Outcome redirected = run(std::string(form) + budget + tmp, content);
                EXPECT_EQ(redirected.status, 0) << redirected.err;
                EXPECT_EQ(redirected.err, "");  // no progress line but on a terminal
                EXPECT_EQ(redirected.out, inMemory.out);
                // Opening a named pipe to write waits until something opens it to read, so cat has
                // to run in the background; in the foreground the shell would never get as far as
                // starting the tool.
                const Outcome piped = run(std::string(form) + budget + tmp + " " + q(fifo), "",
                                          "cat " + q(path) + " >" + q(fifo) + " & ");
                EXPECT_EQ(piped.status, 0) << piped.err;
                EXPECT_EQ(piped.out, inMemory.out);
                EXPECT_EQ(entriesIn(temporary), 0);
            }
            SCOPED_TRACE(path.filename().string() + budget);
            // Here the stream is only the first list, named by "-", and the second comes from a
            // file.
            const Outcome twoLists = run(std::string(budget) + tmp + " - " + q(small), readAll(path));
            EXPECT_EQ(twoLists.status, 0) << twoLists.err;
            EXPECT_EQ(twoLists.out, run(q(path) + " " + q(small)).out);

            // An in-place run overwrites its input, so each budget starts from a fresh copy. The
            // reference is what -d prints for the untouched original.
            const fs::path edited = file("edited.txt", readAll(path));
            const Outcome inPlace = run(std::string("-i") + budget + tmp + " " + q(edited));
            EXPECT_EQ(inPlace.status, 0) << inPlace.err;
            EXPECT_TRUE(inPlace.out.empty());
            EXPECT_EQ(readAll(edited), run("-d " + q(path)).out);
            EXPECT_EQ(entriesIn(temporary), 0);
        }
    }
}

// The progress line: drawn over itself, padded where it got shorter, erased
// when finished and silent after; nothing before the delay or with nowhere
// to go.
TEST(ProgressLine, DrawsOverItselfAndErasesItself) {
    const auto shown = [](std::chrono::milliseconds delay, bool toFile) {
        // Returns every byte the progress line wrote. A temporary file stands in for the terminal,
        // and is left empty when the line is given no stream.
        std::FILE* const file = std::tmpfile();
        {
            // The inner scope destroys the progress line before the file is read, so anything
            // written on destruction would be counted too.
            pairsift::cli::ProgressLine progress(toFile ? file : nullptr, delay);
            progress.begin("splitting", 2'500'000);
            progress.advance(1'250'000);
            progress.begin("merging", 900);
            progress.finish();
            progress.begin("writing", 5);
        }
        std::string text(4096, '\0');
        // The stream was last written to, so it must be repositioned before it may be read. The
        // string is then cut to the count that fread returns.
        std::rewind(file);
        text.resize(std::fread(text.data(), 1, text.size(), file));
        std::fclose(file);
        return text;
    };
    // Sizes are in decimal units with one digit kept: 1,250,000 bytes show as 1.2 MB. This text
    // has 36 characters and the merging one 30, so the shorter is padded with 6 spaces to cover
    // what was drawn before, and finishing writes 36 spaces between two carriage returns.
    const std::string longest = "pairsift: splitting 1.2 MB of 2.5 MB";
    const std::string last = "pairsift: merging 0 B of 900 B";
    EXPECT_EQ(shown(std::chrono::milliseconds(0), true), "\rpairsift: splitting 0 B of 2.5 MB\r" + longest + "\r" +
                                                             last + std::string(longest.size() - last.size(), ' ') +
                                                             "\r" + std::string(longest.size(), ' ') + "\r");
    // With a delay of an hour nothing is ever due to be drawn, so finishing must not write an
    // erasing line either.
    EXPECT_EQ(shown(std::chrono::hours(1), true), "");
    EXPECT_EQ(shown(std::chrono::milliseconds(0), false), "");
}

// Under a low limit on open files, fewer partitions are open at once and
// the many runs are merged in passes: the same bytes.
TEST_F(OutOfCore, FewOpenFilesMergeInPasses) {
    std::mt19937 random(9);
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += "key-" + std::to_string(random() % 80000) + (i == 50000 ? "\n\n" : "\n");
    }
    const fs::path path = file("doc.txt", text);
    const std::string expected = run(q(path)).out;
    for (const char* limit : {"ulimit -n 128; ", "ulimit -n 60; "}) {
        SCOPED_TRACE(limit);
        // The limit is set in the shell that starts the tool, so it binds this run alone and not
        // the reference above or the test process.
        const Outcome outcome = run("-S 1b -j1 " + q(path), "", limit);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, expected);
    }
}

TEST_F(OutOfCore, SizesAreReadAsSortReadsThem) {
    const fs::path path = file("doc.txt", "a\nB\n\nb\n");
    const std::string expected = run(q(path)).out;
    for (const char* size : {"-S 1", "-S 1b", "-S 10K", "--buffer-size=2M", "--memory=1G", "-S 50%", "-S1T"}) {
        SCOPED_TRACE(size);
        const Outcome outcome = run(std::string(size) + " " + q(path));
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, expected);
    }
    // The last two are too large in different ways: twenty nines exceed 64 bits as digits alone,
    // while 99999999999 fits and only overflows once multiplied by its suffix. The message names
    // the long option although the short one was given.
    for (const char* size :
         {"-S ''", "-S 10x", "-S 101%", "-S 1KB", "-S -1", "-S 99999999999999999999", "-S 99999999999T"}) {
        SCOPED_TRACE(size);
        const Outcome outcome = run(std::string(size) + " " + q(path));
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(outcome.out.empty());
        EXPECT_NE(outcome.err.find("--buffer-size: invalid value"), std::string::npos) << outcome.err;
    }
}

// A folder that cannot be used, or a disk that fills: one line, exit 2,
// nothing on standard output, nothing left behind.
TEST_F(OutOfCore, TemporaryFaultsWriteNothing) {
    std::mt19937 random(11);
    const fs::path path = file("doc.txt", words(random, 40000, "\n") + "\n" + words(random, 40000, "\n"));
    const Outcome missing = run("-S 1K -T " + q(dir_ / "missing") + " " + q(path));
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_EQ(missing.err, "pairsift: cannot create a temporary folder in '" + (dir_ / "missing").string() +
                               "': No such file or directory\n");
    const std::string before = readAll(path);
    const Outcome inPlace = run("-i -S 1K -T " + q(dir_ / "missing") + " " + q(path));
    EXPECT_EQ(inPlace.status, 2);
    // The in-place error is the same line with its newline taken off and a clause added, so the
    // two messages have to change together.
    EXPECT_EQ(inPlace.err, missing.err.substr(0, missing.err.size() - 1) + "; " + q(path) + " left unchanged\n");
    EXPECT_EQ(readAll(path), before);

    const fs::path small = dir_ / "small";
    fs::create_directories(small);
    // Mounting usually needs privileges, so a refusal skips the rest; the checks above have
    // already run by then. The document's 80,000 lines take at least 5 bytes each, 400,000 in all,
    // far more than the 64k that the mount holds.
    if (std::system(("mount -t tmpfs -o size=64k tmpfs " + q(small) + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    const Outcome full = run("-S 1K -T " + q(small) + " " + q(path));
    // Count before unmounting: afterwards the path shows the empty folder underneath, and leftover
    // files would go unseen.
    const std::size_t leftOver = static_cast<std::size_t>(entriesIn(small));
    static_cast<void>(std::system(("umount " + q(small)).c_str()));
    EXPECT_EQ(full.status, 2);
    EXPECT_TRUE(full.out.empty());
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1);
    EXPECT_EQ(leftOver, 0U);
}

// The document must be large enough for the run to be still at work when the signal arrives. A run
// that finished first would exit normally and fail the status check below.
TEST_F(OutOfCore, SignalsLeaveNoTemporaryFile) {
    std::mt19937 random(3);
    std::string text = words(random, 300000, "\n") + "\n" + words(random, 300000, "\n");
    const fs::path path = file("doc.txt", text);
    text.clear();
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // The tool replaces the child directly, with no shell between, so the signal and the wait
        // status concern the tool itself. If it cannot be started, _exit(127) ends the child
        // without running the rest of the test in it, and the check for death by signal fails.
        const pid_t child = ::fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stdout);
            ::execl(PAIRSIFT_TOOL, PAIRSIFT_TOOL, "-S", "1b", "-j1", "-T", temporary.c_str(), path.c_str(), nullptr);
            ::_exit(127);
        }
        // Until the run has files of its own out there.
        for (int wait = 0; wait < 2000 && entriesIn(temporary) == 0; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The first entry may be no more than a folder just made; the further wait lets the run
        // get into its work before it is interrupted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The tool has to die of the signal itself: catching it, cleaning up and exiting with a
        // code such as 130 would not pass, since callers could not then tell that it was
        // interrupted from the wait status.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        // The child has been waited for, so nothing of it is still running that could yet remove a
        // file.
        EXPECT_EQ(entriesIn(temporary), 0);
    }
}

}  // namespace
