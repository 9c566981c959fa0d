// Parsing the tool's few options, Unix style.
#include "options.hpp"

#include "quoting.hpp"

namespace pairsift::cli {

const char* const usageText =
    "Usage: pairsift [-i | --in-place | -d | --document] [FILE]\n"
    "       pairsift --help | --version\n"
    "\n"
    "Compares the first two blocks of lines of FILE (standard input when FILE is\n"
    "absent or -), ignoring the case of A to Z and counting repeated entries,\n"
    "and writes the report that the Notepad++ command Pairsift appends.\n"
    "\n"
    "  (default)         write only the report to standard output\n"
    "  -d, --document    write FILE followed by the report to standard output\n"
    "  -i, --in-place    append the report to FILE itself\n"
    "  -h, --help        show this help\n"
    "      --version     show the version\n"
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

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    bool modeSet = false;
    bool fileSet = false;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (!isOption) {
            if (fileSet) {
                throw ToolError("only one FILE can be given, got another: " + shellQuoted(argument));
            }
            options.file = argument;
            fileSet = true;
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
        } else {
            throw ToolError("unknown option " + shellQuoted(argument) + " (see pairsift --help)");
        }
    }
    if (options.mode == OutputMode::inPlace && readsStandardInput(options)) {
        throw ToolError("--in-place needs a FILE, not standard input");
    }
    return options;
}

bool readsStandardInput(const Options& options) noexcept {
    return options.file.empty() || options.file == "-";
}

}  // namespace pairsift::cli
