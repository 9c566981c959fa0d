// Out of core under attack and under faults: another user who plants links
// or swaps the run's folder, an allocation failure anywhere, standard input
// closed, signals while the workers run, a key that no cut can spread, and
// a document that grows while it is read.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tool_process.hpp"

#if defined(__SANITIZE_THREAD__)
#define PAIRSIFT_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PAIRSIFT_TEST_TSAN 1
#endif
#endif
#ifndef PAIRSIFT_TEST_TSAN
#define PAIRSIFT_TEST_TSAN 0
#endif

namespace {

using namespace pairsift::testing;

using OutOfCoreFaults = Tool;

// Two lists of random 16-digit hex keys, a quarter of them in both.
std::string hexLists(std::mt19937_64& random, int count) {
    std::vector<std::string> keys;
    const auto key = [&] {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
        return std::string(text);
    };
    std::string document;
    for (int i = 0; i < count; ++i) {
        keys.push_back(key());
        document += keys.back() + "\n";
    }
    document += "\n";
    for (int i = 0; i < count; ++i) {
        document += (i % 4 == 0 ? keys[static_cast<std::size_t>(i)] : key()) + "\n";
    }
    return document;
}

// The tool's own run, started by fork and exec, with its resource use.
struct Child {
    pid_t pid = -1;
    int status = 0;
    long peakKilobytes = 0;

    void wait() {
        struct rusage usage {};
        ::wait4(pid, &status, 0, &usage);
        peakKilobytes = usage.ru_maxrss;
    }
};

Child start(const std::vector<std::string>& arguments, const fs::path& out, const fs::path& err,
            rlim_t addressSpace = RLIM_INFINITY) {
    Child child;
    child.pid = ::fork();
    if (child.pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::freopen(err.c_str(), "w", stderr);
        if (addressSpace != RLIM_INFINITY) {
            const struct rlimit limit { addressSpace, addressSpace };
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(PAIRSIFT_TOOL)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(PAIRSIFT_TOOL, argv.data());
        ::_exit(127);
    }
    return child;
}

// Another local user, nobody, who watches a shared folder for the tool's
// new folders: into each it plants a link to `victim` under the first
// partition file's name, and where it may, it swaps the folder for a link
// to `victimFolder`. Runs until killed.
pid_t startAttacker(const fs::path& shared, const fs::path& victim, const fs::path& victimFolder) {
    const pid_t attacker = ::fork();
    if (attacker != 0) {
        return attacker;
    }
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        ::_exit(126);
    }
    const int events = ::inotify_init1(0);
    ::inotify_add_watch(events, shared.c_str(), IN_CREATE);
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ::ssize_t got = ::read(events, buffer, sizeof buffer);
        for (::ssize_t at = 0; at < got;) {
            const auto* const event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<::ssize_t>(sizeof(inotify_event) + event->len);
            const std::string name = event->len > 0 ? event->name : "";
            if (name.rfind("pairsift-", 0) != 0) {
                continue;
            }
            const fs::path folder = shared / name;
            for (const char* planted : {"p.0", "p.1", "input.0"}) {
                static_cast<void>(::symlink(victim.c_str(), (folder / planted).c_str()));
            }
            if (::rename(folder.c_str(), (shared / (name + ".moved")).c_str()) == 0) {
                static_cast<void>(::symlink(victimFolder.c_str(), folder.c_str()));
            }
        }
    }
}

// Run as root with umask 000 in a shared folder, sticky or not, while the
// attacker works: the victim file keeps its bytes, the victim folder its
// mode and its file, and every run gives the report.
TEST_F(OutOfCoreFaults, AnotherUserCannotTurnTheFoldersUses) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the attack needs the tool to run as root and the attacker as nobody";
    }
    std::mt19937_64 random(7);
    const fs::path document = file("doc.txt", hexLists(random, 300));
    const std::string expected = run(q(document)).out;
    const fs::path victim = file("victim", "precious\n");
    const fs::path victimFolder = dir_ / "victim-folder";
    fs::create_directories(victimFolder);
    writeAll(victimFolder / "kept", "kept\n");
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    for (const fs::perms mode : {fs::perms::all | fs::perms::sticky_bit, fs::perms::all}) {
        const fs::path shared = dir_ / "shared";
        fs::create_directories(shared);
        fs::permissions(shared, mode);
        const pid_t attacker = startAttacker(shared, victim, victimFolder);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int wrong = 0;
        for (int attempt = 0; attempt < 200; ++attempt) {
            const Outcome outcome = run("-S 1b -j1 " + q(document), "", "umask 000; TMPDIR=" + q(shared) + " ");
            // Compared whole: a diff of reports this long costs more than the run.
            wrong += outcome.status != 0 || outcome.out != expected ? 1 : 0;
        }
        ::kill(attacker, SIGKILL);
        ::waitpid(attacker, nullptr, 0);
        EXPECT_EQ(readAll(victim), "precious\n");
        struct stat record {};
        ASSERT_EQ(::lstat(victimFolder.c_str(), &record), 0);
        EXPECT_EQ(record.st_mode & 07777, 0755U);
        EXPECT_EQ(readAll(victimFolder / "kept"), "kept\n");
        EXPECT_EQ(entriesIn(victimFolder), 1);
        // A swapped folder may make a run fail; a planted link may not.
        if ((mode & fs::perms::sticky_bit) != fs::perms::none) {
            EXPECT_EQ(wrong, 0);
        }
        fs::remove_all(shared);
    }
}

// A failed allocation anywhere: the whole output or none of it with exit
// 2, never a part; with -i the file is whole or as it was. The retry with
// fewer workers happens before the output's first byte, or not at all.
TEST_F(OutOfCoreFaults, AllocationFailureGivesAllOrNothing) {
    if (PAIRSIFT_TEST_TSAN) {
        GTEST_SKIP() << "ThreadSanitizer's runtime owns new and delete: the seam cannot fail them";
    }
    std::mt19937_64 random(2);
    const std::string text = hexLists(random, 80000);
    const fs::path document = file("doc.txt", text);
    const std::string report = run(q(document)).out;
    const std::string withDocument = run("-d " + q(document)).out;
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    const std::string common = "-S 16M -j2 -T " + q(temporary);
    const auto failing = [&](const std::string& which, const std::string& arguments) {
        return runProgram(PAIRSIFT_TOOL_WITH_FAULTS, common + " " + arguments, "",
                          "PAIRSIFT_TEST_FAIL_ALLOCATION=" + which + " ");
    };
    // Whether the -i run failed.
    const auto check = [&](const std::string& which) {
        SCOPED_TRACE(which);
        for (const bool withInput : {false, true}) {
            const Outcome outcome = failing(which, (withInput ? "-d " : "") + q(document));
            if (outcome.out.empty()) {
                EXPECT_EQ(outcome.status, 2);
                EXPECT_EQ(outcome.err, "pairsift: out of memory\n");
            } else {
                EXPECT_EQ(outcome.status, 0);
                EXPECT_TRUE(outcome.out == (withInput ? withDocument : report)) << outcome.out.size() << " bytes";
                EXPECT_EQ(outcome.err, "");
            }
        }
        const fs::path edited = file("edited.txt", text);
        const Outcome inPlace = failing(which, "-i " + q(edited));
        const std::string after = readAll(edited);
        EXPECT_TRUE(after == text || after == withDocument) << after.size() << " bytes; " << inPlace.err;
        EXPECT_EQ(after == text, inPlace.status == 2) << inPlace.err;
        EXPECT_EQ(entriesIn(temporary), 0);
        return inPlace.status == 2;
    };
    int failed = 0;
    for (int which = 1; which <= 24; ++which) {
        failed += check(std::to_string(which)) ? 1 : 0;
    }
    check("1:4194305");
    // The seam reached the run: some failures could not be survived.
    EXPECT_GT(failed, 0);
}

// Standard input closed: "-" anywhere is refused, never read as empty or
// as the next file opened; a stream that is empty is spooled as one.
TEST_F(OutOfCoreFaults, ClosedStandardInputIsRefused) {
    const fs::path a = file("a.txt", "apple\npear\n");
    const fs::path b = file("b.txt", "pear\nfig\n");
    for (const std::string& arguments :
         {"--format=tsv - " + q(b), q(a) + " -", "-S 1b - " + q(b), std::string("-S 1b -d -"), std::string("-")}) {
        SCOPED_TRACE(arguments);
        const std::string command =
            "exec <&-; '" PAIRSIFT_TOOL "' " + arguments + " >" + q(dir_ / "out") + " 2>" + q(dir_ / "err");
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
        EXPECT_EQ(readAll(dir_ / "out"), "");
        EXPECT_EQ(readAll(dir_ / "err"), "pairsift: cannot read standard input: Bad file descriptor\n");
    }
    for (const std::string& input : {std::string(), std::string("x\n")}) {
        const Outcome spooled = run("-S 1b " + q(a) + " -", input);
        EXPECT_EQ(spooled.status, 0) << spooled.err;
        EXPECT_EQ(spooled.out, run(q(a) + " -", input).out);
    }
}

// SIGTERM at many moments of a six-worker run, and SIGPIPE from a reader
// that stops early: the run dies of the signal and its folder is gone.
TEST_F(OutOfCoreFaults, SignalsWithWorkersRunningLeaveNothing) {
    std::mt19937_64 random(4);
    const fs::path document = file("doc.txt", hexLists(random, 300000));
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    int leftBehind = 0;
    for (int moment = 0; moment < 50; ++moment) {
        Child child =
            start({"-j6", "-S", "48M", "-T", temporary.string(), document.string()}, "/dev/null", dir_ / "err");
        std::this_thread::sleep_for(std::chrono::milliseconds(moment * 8));
        ::kill(child.pid, SIGTERM);
        child.wait();
        const bool ended = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
        EXPECT_TRUE(ended || (WIFSIGNALED(child.status) && WTERMSIG(child.status) == SIGTERM)) << child.status;
        if (entriesIn(temporary) > 0) {
            ++leftBehind;
            fs::remove_all(temporary);
            fs::create_directories(temporary);
        }
    }
    EXPECT_EQ(leftBehind, 0);
    for (const char* jobs : {"-j1", "-j6"}) {
        SCOPED_TRACE(jobs);
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[0]);
            ::close(ends[1]);
            ::execl(PAIRSIFT_TOOL, PAIRSIFT_TOOL, jobs, "-S", "1M", "-T", temporary.c_str(), document.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(ends[1]);
        char start[100];
        EXPECT_EQ(::read(ends[0], start, sizeof start), static_cast<::ssize_t>(sizeof start));
        ::close(ends[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
        EXPECT_EQ(entriesIn(temporary), 0);
    }
}

// One key repeated millions of times, which no cut can spread over
// partitions: tallied as it streams by, within an address space of 128 MB
// under a 1 MiB budget, with the report of a run in memory.
TEST_F(OutOfCoreFaults, RepeatedKeyKeepsTheBudget) {
    if (PAIRSIFT_SANITIZED || PAIRSIFT_TEST_TSAN) {
        GTEST_SKIP() << "a sanitizer's shadow memory does not start under an address-space limit";
    }
    fs::path document;
    {
        std::string text;
        for (int i = 0; i < 3'000'000; ++i) {
            text += i % 1000 == 0 ? "Other" + std::to_string(i % 7) + "\n" : "Same key\n";
        }
        text += "\n";
        for (int i = 0; i < 3'000'000; ++i) {
            text += i % 2 == 0 ? "same KEY\n" : "SAME KEY  \n";
        }
        document = file("doc.txt", text);
    }
    const std::string expected = run(q(document)).out;
    Child child = start({"-S", "1M", document.string()}, dir_ / "out", dir_ / "err", rlim_t{128} << 20);
    child.wait();
    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << readAll(dir_ / "err");
    EXPECT_EQ(readAll(dir_ / "out"), expected);
}

// Out of core the inputs are read in several passes (and, with -d, once
// more to copy): an input that changed meanwhile is an error before any
// output, in every mode and for either of two files.
TEST_F(OutOfCoreFaults, InputChangedDuringTheRunIsRefused) {
    std::mt19937_64 random(9);
    const std::string text = hexLists(random, 300000);
    const std::size_t cut = text.find("\n\n");
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    const fs::path document = dir_ / "doc.txt";
    const fs::path second = dir_ / "second.txt";
    struct Mode {
        std::vector<std::string> arguments;
        fs::path changed;
    };
    const std::vector<Mode> modes = {
        {{"-d", document.string()}, document},
        {{document.string()}, document},
        {{"--format=tsv", document.string()}, document},
        {{document.string(), second.string()}, second},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.arguments.front());
        const bool twoFiles = mode.arguments.size() == 2 && mode.arguments[0] == document.string();
        const auto prepareFiles = [&] {
            writeAll(document, twoFiles ? text.substr(0, cut + 1) : text);
            writeAll(second, text.substr(cut + 2));
        };
        prepareFiles();
        std::vector<std::string> arguments = {"-S", "1b", "-j1", "-T", temporary.string()};
        arguments.insert(arguments.end(), mode.arguments.begin(), mode.arguments.end());
        std::string words;
        for (const std::string& argument : mode.arguments) {
            words += q(argument) + " ";
        }
        const std::string unchanged = run(words).out;
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            prepareFiles();
            Child child = start(arguments, dir_ / "out", dir_ / "err");
            for (int wait = 0; wait < 2000 && entriesIn(temporary) == 0; ++wait) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::ofstream(mode.changed, std::ios::app) << "late\n";
            child.wait();
            const std::string out = readAll(dir_ / "out");
            if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == 2) {
                caught = true;
                EXPECT_EQ(out, "");
                EXPECT_EQ(readAll(dir_ / "err"),
                          "pairsift: '" + mode.changed.string() + "' changed while it was being read\n");
            } else {
                // Done before the change: the output of the files as they were.
                EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << child.status;
                EXPECT_TRUE(out == unchanged) << out.size() << " bytes";
            }
            EXPECT_EQ(entriesIn(temporary), 0);
        }
        EXPECT_TRUE(caught);
    }
}

// A failed allocation at each allocation of the out-of-core and -i
// start-up, small ones included: the run ends with exit 2 or the whole
// output, and leaves neither its folder nor a file beside the target.
TEST_F(OutOfCoreFaults, EveryStartUpAllocationFailureLeavesNothing) {
    if (PAIRSIFT_TEST_TSAN) {
        GTEST_SKIP() << "ThreadSanitizer's runtime owns new and delete: the seam cannot fail them";
    }
    const std::string text = "apple\npear\n\npear\nfig\n";
    const fs::path document = file("doc.txt", text);
    const std::string report = run(q(document)).out;
    const fs::path temporary = dir_ / "tmp";
    const fs::path beside = dir_ / "beside";
    fs::create_directories(temporary);
    fs::create_directories(beside);
    int failed = 0;
    for (int which = 1; which <= 150; ++which) {
        SCOPED_TRACE(which);
        const std::string fault = "PAIRSIFT_TEST_FAIL_ALLOCATION=" + std::to_string(which) + ":* ";
        const Outcome large =
            runProgram(PAIRSIFT_TOOL_WITH_FAULTS, "-S 1b -j2 -T " + q(temporary) + " " + q(document), "", fault);
        EXPECT_TRUE((large.status == 2 && large.out.empty()) || (large.status == 0 && large.out == report))
            << large.status << " " << large.err;
        EXPECT_EQ(entriesIn(temporary), 0);
        writeAll(beside / "edited.txt", text);
        const Outcome inPlace = runProgram(PAIRSIFT_TOOL_WITH_FAULTS, "-i " + q(beside / "edited.txt"), "", fault);
        EXPECT_TRUE(inPlace.status == 0 || inPlace.status == 2) << inPlace.status << " " << inPlace.err;
        EXPECT_EQ(readAll(beside / "edited.txt"), inPlace.status == 0 ? text + report : text);
        EXPECT_EQ(entriesIn(beside), 1);
        failed += large.status == 2 ? 1 : 0;
    }
    // The seam reached the start-up: the first allocations cannot be survived.
    EXPECT_GT(failed, 0);
}

// Every signal that would end the run and can be caught, sent at a few
// moments of a threaded run out of core: the run dies of that signal
// (or has ended) and leaves nothing in its temporary folder.
TEST_F(OutOfCoreFaults, EveryEndingSignalLeavesNothing) {
    std::mt19937_64 random(6);
    const fs::path document = file("doc.txt", hexLists(random, 200000));
    const fs::path temporary = dir_ / "tmp";
    fs::create_directories(temporary);
    for (const int signal : {SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL}) {
        SCOPED_TRACE(signal);
        for (const int moment : {5, 40, 120}) {
            Child child =
                start({"-j4", "-S", "1M", "-T", temporary.string(), document.string()}, "/dev/null", dir_ / "err");
            std::this_thread::sleep_for(std::chrono::milliseconds(moment));
            ::kill(child.pid, signal);
            child.wait();
            const bool ended = WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0;
            EXPECT_TRUE(ended || (WIFSIGNALED(child.status) && WTERMSIG(child.status) == signal)) << child.status;
            EXPECT_EQ(entriesIn(temporary), 0) << moment << " ms";
            fs::remove_all(temporary);
            fs::create_directories(temporary);
        }
    }
}

// A temporary folder that cannot be made says why at once and leaves
// nothing: too few descriptors, a TMPDIR that does not exist (never /tmp
// instead), a folder that others may write to without the sticky bit.
TEST_F(OutOfCoreFaults, UnusableTemporaryFolderIsRefused) {
    const fs::path document = file("doc.txt", "apple\npear\n\npear\nfig\n");
    const fs::path own = dir_ / "own";
    const fs::path shared = dir_ / "shared";
    fs::create_directories(own);
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    struct Case {
        std::string prefix;
        std::string arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"TMPDIR=" + q(own) + " sh -c 'ulimit -n 5; exec \"$0\" \"$@\"' ", "-S 1b " + q(document),
         "pairsift: cannot create a temporary folder in " + q(own) + ": Too many open files\n"},
        {"TMPDIR=/nonexistent ", "-S 1b " + q(document),
         "pairsift: cannot create a temporary folder in '/nonexistent': No such file or directory\n"},
        {"", "-S 1b -T " + q(shared) + " " + q(document),
         "pairsift: cannot create a temporary folder in " + q(shared) +
             ": others may write to it and it lacks the sticky bit (chmod +t), so the run's files are not safe "
             "there\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix + c.arguments);
        if (PAIRSIFT_SANITIZED && c.prefix.find("ulimit -n") != std::string::npos) {
            continue;  // a sanitizer's runtime cannot start its threads with so few descriptors
        }
        const Outcome outcome = run(c.arguments, "", c.prefix);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, c.message);
        EXPECT_EQ(entriesIn(own), 0);
        EXPECT_EQ(entriesIn(shared), 0);
    }
    fs::permissions(shared, fs::perms::sticky_bit, fs::perm_options::add);
    const Outcome sticky = run("-S 1b -T " + q(shared) + " " + q(document));
    EXPECT_EQ(sticky.status, 0) << sticky.err;
    EXPECT_EQ(entriesIn(shared), 0);
}

// The watcher's thread that cannot start (one process a user, a tight
// address space) ends the run with one line and exit 2, never an abort.
TEST_F(OutOfCoreFaults, NoThreadToStartIsOneLine) {
    if (PAIRSIFT_TEST_TSAN || PAIRSIFT_SANITIZED) {
        GTEST_SKIP() << "a sanitizer's runtime needs threads and address space of its own";
    }
    for (const std::string& prefix : {asNobody() + "prlimit --nproc=1 ", std::string("ulimit -v 8000; "),
                                      std::string("ulimit -v 12000; "), std::string("ulimit -v 16000; ")}) {
        SCOPED_TRACE(prefix);
        const Outcome outcome = run("", "apple\n\napple\n", prefix);
        if (outcome.status == 0) {
            EXPECT_NE(outcome.out.find("apple"), std::string::npos);
        } else {
            EXPECT_EQ(outcome.status, 2) << outcome.err;
            EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
            EXPECT_EQ(outcome.err.rfind("pairsift: ", 0), 0U) << outcome.err;
        }
    }
}

}  // namespace
