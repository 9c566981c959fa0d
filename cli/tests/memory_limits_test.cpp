// The tool under a memory limit (ulimit -v): a run that fails writes
// nothing, and worker threads cost little more than one thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <string>
#include <thread>
#include <vector>

#include "fewer_workers.hpp"
#include "pairsift/comparison_run.hpp"
#include "pairsift/parallel_comparison.hpp"
#include "tool_process.hpp"

namespace {

using namespace pairsift::testing;

// Two overlapping runs of numbers, as `seq` writes them.
std::string numberLists(int count) {
    std::string document;
    for (int i = 1; i <= count; ++i) document += std::to_string(i) + "\n";
    document += "\n";
    for (int i = count / 2; i <= count + count / 2; ++i) document += std::to_string(i) + "\n";
    return document;
}

class MemoryLimit : public Tool {
protected:
    void SetUp() override {
        if (PAIRSIFT_SANITIZED) GTEST_SKIP() << "a sanitizer's shadow memory does not start under ulimit -v";
        Tool::SetUp();
    }

    Outcome runUnder(std::size_t kilobytes, const std::string& arguments, const std::string& environment = "") {
        return run(arguments, "", environment + "ulimit -v " + std::to_string(kilobytes) + "; ");
    }

    // The smallest limit, to 2 %, at which the run succeeds.
    std::size_t smallestLimit(const std::string& arguments, const std::string& environment = "") {
        std::size_t fails = 8'000;
        std::size_t works = 4'000'000;
        while (works - fails > works / 50) {
            const std::size_t middle = (fails + works) / 2;
            (runUnder(middle, arguments, environment).status == 0 ? works : fails) = middle;
        }
        return works;
    }
};

// Wherever -d runs out of memory, it has written nothing: a caller that
// keeps the output of a failed filter must not get the document back alone.
TEST_F(MemoryLimit, FailedDocumentRunWritesNothing) {
    const std::string document = numberLists(300'000);
    const fs::path input = file("d.txt", document);
    const std::string expected = document + pairsift::reportFor(document);
    int failures = 0;
    for (const std::string jobs : {"-j1", "-j4", "-j16"}) {
        for (std::size_t limit = 20'000; limit <= 120'000; limit += 10'000) {
            const Outcome outcome = runUnder(limit, jobs + " -d " + q(input));
            if (outcome.status == 0) {
                EXPECT_TRUE(outcome.out == expected) << jobs << " at " << limit;
                continue;
            }
            ++failures;
            EXPECT_EQ(outcome.status, 2) << jobs << " at " << limit;
            EXPECT_EQ(outcome.out.size(), 0U) << jobs << " at " << limit;
            EXPECT_EQ(outcome.err, "pairsift: out of memory\n") << jobs << " at " << limit;
        }
    }
    EXPECT_GT(failures, 0) << "no limit was tight enough to fail";
}

// What one worker can do under a limit, any number of workers does, with
// the same bytes, for every kind of input: a file, standard input, the
// two-file form and -i, at -j1's smallest limit and above it.
TEST_F(MemoryLimit, ThreadedRunWorksWhereOneThreadDoes) {
    const std::string document = numberLists(600'000);
    const fs::path whole = file("whole.txt", document);
    const fs::path first = file("one.txt", numberLists(300'000));
    const fs::path second = file("two.txt", numberLists(400'000));
    const fs::path inPlace = dir_ / "in-place.txt";
    struct Kind {
        const char* name;
        std::string arguments;
        std::string input;  // standard input
        bool inPlace;
    };
    const Kind kinds[] = {
        {"a file", q(whole), "", false},
        {"standard input", "", document, false},
        {"two files", q(first) + " " + q(second), "", false},
        {"-i", "-i " + q(inPlace), "", true},
    };
    // The run's status and the bytes it gave: its output, or -i's file.
    const auto attempt = [&](const Kind& kind, std::size_t kilobytes, const std::string& jobs) {
        if (kind.inPlace) {
            writeAll(inPlace, document);
        }
        Outcome outcome = run(jobs + " " + kind.arguments, kind.input, "ulimit -v " + std::to_string(kilobytes) + "; ");
        if (kind.inPlace) {
            outcome.out = readAll(inPlace);
        }
        return outcome;
    };
    for (const Kind& kind : kinds) {
        // -j1's smallest limit, to 2 %.
        std::size_t fails = 8'000;
        std::size_t works = 1'000'000;
        while (works - fails > works / 50) {
            const std::size_t middle = (fails + works) / 2;
            (attempt(kind, middle, "-j1").status == 0 ? works : fails) = middle;
        }
        const std::string expected = attempt(kind, works, "-j1").out;
        ASSERT_FALSE(expected.empty()) << kind.name;
        for (const std::size_t limit : {works, works * 11 / 10, works * 13 / 10}) {
            for (const std::string jobs : {"", "-j16"}) {
                const Outcome outcome = attempt(kind, limit, jobs);
                EXPECT_EQ(outcome.status, 0)
                    << kind.name << ", '" << jobs << "' at " << limit << " KB: " << outcome.err;
                EXPECT_TRUE(outcome.out == expected) << kind.name << ", '" << jobs << "' at " << limit << " KB";
            }
        }
    }
}

// Under every address-space limit from 60 to 200 MB in steps of 5 MB, on
// 2 x 1M lines of the generator's random words and of its w<n> keys with
// CR LF: wherever -j1 gives its bytes, the default -j and -j16 give the
// same, for one file, two files, standard input, -d and -i. A reader's
// stack or a read buffer grown past the file once broke this in a band
// just above -j1's least.
class JobCountBand : public MemoryLimit {
protected:
    void checkBand(const std::string& shape);
};

void JobCountBand::checkBand(const std::string& shape) {
    {
        const fs::path document = dir_ / (shape + ".txt");
        ASSERT_EQ(std::system(("'" PAIRSIFT_MAKE_DOCUMENT "' " + shape + " " + q(document)).c_str()), 0);
        const std::string text = readAll(document);
        const std::size_t cut = text.find(text.find("\r\n") != std::string::npos ? "\r\n\r\n" : "\n\n");
        const fs::path first = file("first.txt", text.substr(0, cut + 1));
        const fs::path second = file("second.txt", text.substr(cut + 1));
        const fs::path inPlace = dir_ / "in-place.txt";
        struct Form {
            const char* name;
            std::string arguments;
            bool fromStandardInput;
        };
        const Form forms[] = {
            {"a file", q(document), false},    {"two files", q(first) + " " + q(second), false},
            {"standard input", "", true},      {"-d", "-d " + q(document), false},
            {"-i", "-i " + q(inPlace), false},
        };
        int passed = 0;
        for (const Form& form : forms) {
            for (std::size_t megabytes = 60; megabytes <= 200; megabytes += 5) {
                const auto attempt = [&](const std::string& jobs) {
                    if (form.arguments.rfind("-i ", 0) == 0) {
                        writeAll(inPlace, text);
                    }
                    const std::string prefix = "ulimit -v " + std::to_string(megabytes * 1000) + "; ";
                    Outcome outcome = run(jobs + " " + form.arguments, form.fromStandardInput ? text : "", prefix);
                    if (form.arguments.rfind("-i ", 0) == 0) {
                        outcome.out = readAll(inPlace);
                    }
                    return outcome;
                };
                const Outcome one = attempt("-j1");
                if (one.status != 0) {
                    continue;
                }
                ++passed;
                for (const std::string jobs : {"", "-j16"}) {
                    const Outcome many = attempt(jobs);
                    EXPECT_EQ(many.status, 0)
                        << form.name << ", '" << jobs << "' at " << megabytes << " MB: " << many.err;
                    EXPECT_TRUE(many.out == one.out) << form.name << ", '" << jobs << "' at " << megabytes << " MB";
                }
            }
        }
        // The band holds limits where -j1 works.
        EXPECT_GT(passed, 0);
    }
}

TEST_F(JobCountBand, RandomWords) {
    checkBand("short-1m");
}

TEST_F(JobCountBand, NumberedKeysWithCrLf) {
    checkBand("numbered-1m");
}

// Without the fall-back, 16 workers need at most 1.5 times the address
// space of one, on a 60 MB document: one worker lets its lists' index and
// its sort keys go before the report is laid out, where the workers keep
// their lines by partition until all are tallied.
TEST_F(MemoryLimit, SixteenWorkersCostLittleMoreThanOne) {
    const fs::path input = file("big.txt", numberLists(3'500'000));
    const std::string noRetry = "PAIRSIFT_TEST_NO_RETRY=1; export PAIRSIFT_TEST_NO_RETRY; ";
    const std::size_t one = smallestLimit("-j1 " + q(input), noRetry);
    const std::size_t sixteen = smallestLimit("-j16 " + q(input), noRetry);
    RecordProperty("j1_kilobytes", std::to_string(one));
    RecordProperty("j16_kilobytes", std::to_string(sixteen));
    EXPECT_LE(static_cast<double>(sixteen), 1.5 * static_cast<double>(one)) << one << " KB against " << sixteen;
}

// Memory that runs out inside a worker thread (here, in the hash) makes
// the run try again with half the workers, down to the calling thread alone.
const std::thread::id callingThread = std::this_thread::get_id();
// Each try's number; the calling thread waits a little at the start of each,
// so that the workers surely take some lines before it has taken them all.
std::atomic<unsigned> currentTry{0};
unsigned waitedInTry = 0;

std::uint64_t hashFailingInWorkers(std::string_view text) {
    if (std::this_thread::get_id() != callingThread) {
        throw std::bad_alloc();
    }
    if (waitedInTry != currentTry) {
        waitedInTry = currentTry;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        hash = (hash ^ static_cast<unsigned char>(lower)) * 1099511628211ULL;
    }
    return hash;
}

TEST(FewerWorkers, MemoryRunningOutInAWorkerFallsBackToFewer) {
    std::string document = numberLists(300'000);
    pairsift::HashKey key;
    key.replacement = hashFailingInWorkers;
    std::vector<unsigned> tried;
    const auto compare = [&](unsigned workers) {
        tried.push_back(workers);
        ++currentTry;
        return pairsift::compareDocumentInPieces(document, workers, pairsift::crlf, key);
    };
    const pairsift::ReportPieces pieces = pairsift::cli::withFewerWorkersOnFailure(16, compare);
    EXPECT_EQ(tried, (std::vector<unsigned>{16, 8, 4, 2, 1}));
    std::string report;
    pairsift::TextAppender appender{report};
    pairsift::writeReport(appender, pieces);
    EXPECT_TRUE(report == pairsift::reportFor(document));

    tried.clear();
    EXPECT_THROW(static_cast<void>(pairsift::cli::withFewerWorkersOnFailure(16, compare, false)), std::bad_alloc);
    EXPECT_EQ(tried, std::vector<unsigned>{16});
}

}  // namespace
