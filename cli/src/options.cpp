// Parsing the tool's options, Unix style.
#include "options.hpp"

#include "quoting.hpp"

namespace pairsift::cli {

const char* const usageText =
    "Usage: pairsift [OPTIONS] [FILE]\n"
    "       pairsift [OPTIONS] FILE1 FILE2\n"
    "       pairsift --help | --version\n"
    "\n"
    "Compares two lists of lines, ignoring the case of A to Z and counting\n"
    "repeated entries, and writes the report that the Notepad++ command\n"
    "Pairsift appends. With one FILE (standard input when absent or -), the\n"
    "lists are its first two blocks of lines, cut by blank lines. With FILE1\n"
    "and FILE2, list 1 is every non-blank line of FILE1 and list 2 every\n"
    "non-blank line of FILE2; either may be - for standard input. A leading\n"
    "UTF-8 byte-order mark is not part of the first line.\n"
    "\n"
    "  (default)           write only the report to standard output\n"
    "  -d, --document      write FILE followed by the report to standard output\n"
    "  -i, --in-place      append the report to FILE itself: a new file\n"
    "                      replaces it, with its owner where allowed, mode, ACL\n"
    "                      and extended attributes; other hard links to it keep\n"
    "                      the old contents, and a file of another user that\n"
    "                      cannot be given back becomes the caller's\n"
    "      --eol=crlf|lf|auto\n"
    "                      line ends of the report (with -d and -i the document\n"
    "                      keeps its own): crlf (the plugin's, the default for\n"
    "                      the report), lf, or auto: lf when the first line end\n"
    "                      of the input (FILE1, then FILE2) is a lone LF, crlf\n"
    "                      when it is CR LF or CR or when there is none\n"
    "      --format=report|tsv\n"
    "                      tsv: no banners, one line per entry in report order,\n"
    "                      SECTION<TAB>COUNT1<TAB>COUNT2<TAB>ENTRY, SECTION being\n"
    "                      common, list1 or list2; LF line ends unless --eol\n"
    "                      says otherwise. Not with -d or -i\n"
    "  -j, --jobs=N        compare with N worker threads (default: the cores this\n"
    "                      process may use, by its CPU affinity and cgroup\n"
    "                      quota); N above 16 is accepted and capped at 16; the\n"
    "                      output is the same for every N\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n"
    "\n"
    "Exit status: 0 on success, 2 on any error.\n";

namespace {

void setMode(Options& options, OutputMode mode, bool& modeSet) {
    if (modeSet && options.mode != mode) {
        throw ToolError("--in-place and --document cannot be used together");
    }
    options.mode = mode;
    modeSet = true;
}

LineEnd lineEndNamed(const std::string& value) {
    if (value == "crlf") return LineEnd::crlf;
    if (value == "lf") return LineEnd::lf;
    if (value == "auto") return LineEnd::automatic;
    throw ToolError("--eol: invalid value " + shellQuoted(value) + " (allowed: crlf, lf, auto)");
}

unsigned jobsNamed(const std::string& value) {
    unsigned jobs = 0;
    bool digits = !value.empty() && value.size() <= 9;
    for (const char c : value) {
        digits = digits && c >= '0' && c <= '9';
        jobs = digits ? jobs * 10 + static_cast<unsigned>(c - '0') : 0;
    }
    if (!digits || jobs == 0) {
        throw ToolError("--jobs: invalid value " + shellQuoted(value) + " (allowed: a number of workers, 1 or more)");
    }
    return jobs;
}

OutputFormat formatNamed(const std::string& value) {
    if (value == "report") return OutputFormat::report;
    if (value == "tsv") return OutputFormat::tsv;
    throw ToolError("--format: invalid value " + shellQuoted(value) + " (allowed: report, tsv)");
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool modeSet = false;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // The value of --name=VALUE or of --name VALUE.
        const auto valueOf = [&](const std::string& name) -> std::optional<std::string> {
            if (argument.rfind(name + "=", 0) == 0) {
                return argument.substr(name.size() + 1);
            }
            if (argument != name) {
                return std::nullopt;
            }
            if (at + 1 == arguments.size()) {
                throw ToolError(name + " needs a value (see pairsift --help)");
            }
            return arguments[++at];
        };
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (argument.empty()) {
                throw ToolError("an empty FILE name was given");
            }
            if (options.files.size() == 2) {
                throw ToolError("at most two FILEs can be given, got another: " + shellQuoted(argument));
            }
            options.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
            return options;
        } else if (argument == "--version") {
            options.version = true;
            return options;
        } else if (argument == "-d" || argument == "--document") {
            setMode(options, OutputMode::document, modeSet);
        } else if (argument == "-i" || argument == "--in-place") {
            setMode(options, OutputMode::inPlace, modeSet);
        } else if (const auto eol = valueOf("--eol")) {
            options.lineEnd = lineEndNamed(*eol);
        } else if (const auto format = valueOf("--format")) {
            options.format = formatNamed(*format);
        } else if (argument.rfind("-j", 0) == 0 && argument.size() > 2) {
            options.jobs = jobsNamed(argument.substr(2));
        } else if (argument == "-j") {
            if (at + 1 == arguments.size()) {
                throw ToolError("-j needs a value (see pairsift --help)");
            }
            options.jobs = jobsNamed(arguments[++at]);
        } else if (const auto jobs = valueOf("--jobs")) {
            options.jobs = jobsNamed(*jobs);
        } else {
            throw ToolError("unknown option " + shellQuoted(argument) + " (see pairsift --help)");
        }
    }
    const char* const modeName = options.mode == OutputMode::inPlace ? "--in-place" : "--document";
    if (options.mode != OutputMode::report && options.files.size() == 2) {
        throw ToolError(std::string(modeName) + " takes one FILE, not two");
    }
    if (options.mode != OutputMode::report && options.format == OutputFormat::tsv) {
        throw ToolError(std::string("--format=tsv cannot be used with ") + modeName);
    }
    if (options.mode == OutputMode::inPlace && (options.files.empty() || options.files[0] == "-")) {
        throw ToolError("--in-place needs a FILE, not standard input");
    }
    if (options.files.size() == 2 && options.files[0] == "-" && options.files[1] == "-") {
        throw ToolError("only one of FILE1 and FILE2 can be standard input");
    }
    return options;
}

}  // namespace pairsift::cli
