// The command line as getopt_long reads one: bundled short options, long
// options by unique prefix, "--" ending the options.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "options.hpp"
#include "pairsift/comparison_run.hpp"
#include "tool_process.hpp"

namespace {

using namespace pairsift::testing;

const std::string lists = "apple\nPear\napple\n\npear\nfig\n";

TEST_F(Tool, OptionsBundleAndShorten) {
    const fs::path input = file("lists.txt", lists);
    const std::string report = pairsift::reportFor(lists);
    std::string lfReport;
    for (const char byte : report) {
        if (byte != '\r') lfReport += byte;
    }
    struct Case {
        std::string arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"-dj2 " + q(input), lists + report},  {"-dj 2 " + q(input), lists + report},
        {"--doc " + q(input), lists + report}, {"--jo=4 --docu " + q(input), lists + report},
        {"--e lf " + q(input), lfReport},      {"--for=tsv --o=list2 " + q(input), "list2\t0\t1\tfig\n"},
        {"--on list1 " + q(input), "apple\n"}, {"-- " + q(input), report},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 0) << c.arguments << outcome.err;
        EXPECT_EQ(outcome.out, c.expected) << c.arguments;
    }
    // After "--", a name that looks like an option is a FILE.
    file("-d", lists);
    const Outcome dashed = run("-- -d", "", "cd " + q(dir_) + " && ");
    EXPECT_EQ(dashed.out, report);
    const Outcome zj = run("-zj4", std::string("a\0\0a\0", 5));
    EXPECT_EQ(zj.status, 0) << zj.err;
    EXPECT_NE(zj.out.find(std::string("COMMON (1)\0", 11)), std::string::npos);
}

TEST_F(Tool, OptionMistakesAreNamed) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"-dy", "pairsift: unknown option '-y' (see pairsift --help)\n"},
        {"--docs", "pairsift: unknown option '--docs' (see pairsift --help)\n"},
        {"--document=yes", "pairsift: --document takes no value (see pairsift --help)\n"},
        {"-dj", "pairsift: -j needs a value (see pairsift --help)\n"},
        {"--jo", "pairsift: --jobs needs a value (see pairsift --help)\n"},
        {"--=x", "pairsift: unknown option '--' (see pairsift --help)\n"},
        // The rest of a bundle is the value of the option that takes one.
        {"-j2d", "pairsift: --jobs: invalid value '2d' (allowed: a number of workers, 1 or more)\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.status, 2) << c.arguments;
        EXPECT_EQ(outcome.err, c.message) << c.arguments;
    }
}

// No two of today's options share a first letter, so ambiguity is shown on
// a table of names of its own.
TEST(LongOptions, AnExactNameWinsAndAnAmbiguousPrefixNamesTheCandidates) {
    const std::vector<std::string_view> names = {"format", "force", "for", "help"};
    EXPECT_EQ(pairsift::cli::matchLongOption("for", names), 2U);
    EXPECT_EQ(pairsift::cli::matchLongOption("form", names), 0U);
    EXPECT_EQ(pairsift::cli::matchLongOption("h", names), 3U);
    try {
        static_cast<void>(pairsift::cli::matchLongOption("fo", names));
        ADD_FAILURE() << "an ambiguous prefix was taken";
    } catch (const pairsift::cli::ToolError& error) {
        EXPECT_STREQ(error.what(), "option '--fo' is ambiguous; possibilities: --format --force --for");
    }
    EXPECT_THROW(static_cast<void>(pairsift::cli::matchLongOption("x", names)), pairsift::cli::ToolError);
}

}  // namespace
