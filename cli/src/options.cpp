// Parsing the tool's options as getopt_long does: short options bundle, a
// long option may be shortened to any unique prefix, "--" ends the options.
#include "options.hpp"

#include <algorithm>
#include <cstdint>

#include "pairsift/entry_forms.hpp"
#include "quoting.hpp"

namespace pairsift::cli {

// Turns the argument list into one Options value, or throws a ToolError worded for the user.
// parseOptions walks the arguments, finds each option in optionTable and hands it with its value
// to apply, which converts the text and stores it. Given travels beside Options and remembers what
// was asked outright, since a default and the same explicit choice look alike there. Apart from
// the clash of two output modes, rules that span options wait for checkCombination, after the
// walk, so that they hold in whatever order the options came. The usage text is separate from the
// table: a new option needs both.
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
#ifdef _WIN32
    "  -i, --in-place      append the report to FILE itself: a new file\n"
    "                      replaces it (ReplaceFileW), keeping its ACL,\n"
    "                      attributes and alternate streams; FILE is held open\n"
    "                      without write sharing meanwhile\n"
#else
    "  -i, --in-place      append the report to FILE itself: a new file\n"
    "                      replaces it, with its owner where allowed, mode, ACL\n"
    "                      and extended attributes; other hard links to it keep\n"
    "                      the old contents, and a file of another user that\n"
    "                      cannot be given back becomes the caller's\n"
#endif
    "      --only=SECTIONS write only the entries of these sections, one per\n"
    "                      line, as first written: common, list1 and list2,\n"
    "                      separated by commas; implies --format=entries unless\n"
    "                      --format=tsv is given\n"
    "      --format=report|tsv|entries\n"
    "                      tsv: no banners, one line per entry in report order,\n"
    "                      SECTION<TAB>COUNT1<TAB>COUNT2<TAB>ENTRY, SECTION being\n"
    "                      common, list1 or list2, and \\, TAB, LF and CR in\n"
    "                      ENTRY written \\\\, \\t, \\n and \\r; entries: the\n"
    "                      entries alone; both with LF line ends unless --eol\n"
    "                      says otherwise. Not with -d or -i\n"
    "      --eol=crlf|lf|auto\n"
    "                      line ends of the report (with -d and -i the document\n"
    "                      keeps its own): crlf (the plugin's, the default for\n"
    "                      the report), lf, or auto: lf when the first line end\n"
    "                      of the input (FILE1, then FILE2) is a lone LF, crlf\n"
    "                      when it is CR LF or CR or when there is none\n"
    "  -z, --zero-terminated\n"
    "                      a NUL ends each input record and each output line,\n"
    "                      banners' lines included; CR and LF are ordinary\n"
    "                      bytes (trimmed at a record's end). Not with --eol\n"
#ifdef _WIN32
    "  -j, --jobs=N        compare with N worker threads (default: the number\n"
    "                      of logical processors); N above 16 is accepted and\n"
    "                      capped at 16; the output is the same for every N\n"
#else
    "  -j, --jobs=N        compare with N worker threads (default: the cores this\n"
    "                      process may use, by its CPU affinity and cgroup\n"
    "                      quota); N above 16 is accepted and capped at 16; the\n"
    "                      output is the same for every N\n"
#endif
    "  -S, --buffer-size=SIZE, --memory=SIZE\n"
    "                      use at most about SIZE of memory; a larger input is\n"
    "                      compared out of core, through temporary files, with\n"
    "                      the same output. SIZE as sort takes it: a number\n"
    "                      with b, K (the default), M, G or T, or % of physical\n"
#ifdef _WIN32
    "                      memory. Default: half of the least of physical\n"
    "                      memory and the job object's limit\n"
    "  -T, --temporary-directory=DIR\n"
    "                      put temporary files in DIR (default: the user's\n"
    "                      temporary folder, %TMP%, else %TEMP%); out of core\n"
    "                      they take about 1.1 times the input's size, or 2.1\n"
    "                      times the report's if more; Ctrl+C, Ctrl+Break or\n"
    "                      closing the console removes them\n"
#else
    "                      memory. Default: half of the least of physical\n"
    "                      memory and the cgroup's limit\n"
    "  -T, --temporary-directory=DIR\n"
    "                      put temporary files in DIR (default: $TMPDIR, else\n"
    "                      /tmp), which others may write to only if it has\n"
    "                      the sticky bit; out of core they take about 1.1\n"
    "                      times the input's size, or 2.1 times the report's\n"
    "                      if more\n"
#endif
    "  -q, --quiet         show no progress line; one is shown out of core\n"
    "                      when standard error is a terminal and the run takes\n"
    "                      over a second\n"
    "  -h, --help          show this help\n"
    "      --version       show the version\n"
    "\n"
    "Short options bundle (-dj2); a long option may be shortened to a unique\n"
    "prefix (--doc).\n"
    "\n"
    "Examples:\n"
    "  pairsift --only=list1 a.txt b.txt    lines of a.txt that b.txt lacks\n"
    "  pairsift -i lists.txt                append the report to lists.txt\n"
    "  find . -print0 | pairsift -z --only=common - other.lst\n"
    "\n"
    "Exit status: 0 on success, 2 on any error.\n";

namespace {

// What an option does, apart from how it is spelled: --buffer-size and --memory are two table
// entries that share one value here.
enum class Option {
    document,
    inPlace,
    only,
    format,
    eol,
    zeroTerminated,
    jobs,
    memory,
    temporaryDirectory,
    quiet,
    help,
    version
};

struct OptionEntry {
    std::string_view longName;
    char shortName;  // 0: none
    bool takesValue;
    Option option;
};

// An entry's index matters: parseOptions lists the long names in this order and uses the index
// that matchLongOption returns to come back here. The long names now all begin with different
// letters, so one letter is enough (--d, --t); a new name with a beginning already in use makes
// such short forms ambiguous.
constexpr OptionEntry optionTable[] = {
    {"document", 'd', false, Option::document},
    {"in-place", 'i', false, Option::inPlace},
    {"only", 0, true, Option::only},
    {"format", 0, true, Option::format},
    {"eol", 0, true, Option::eol},
    {"zero-terminated", 'z', false, Option::zeroTerminated},
    {"jobs", 'j', true, Option::jobs},
    {"buffer-size", 'S', true, Option::memory},
    {"memory", 0, true, Option::memory},
    {"temporary-directory", 'T', true, Option::temporaryDirectory},
    {"quiet", 'q', false, Option::quiet},
    {"help", 'h', false, Option::help},
    {"version", 0, false, Option::version},
};

// Matches the exact lower-case word. LineEnd::nul cannot be asked for here, as it belongs to -z.
LineEnd lineEndNamed(const std::string& value) {
    if (value == "crlf") return LineEnd::crlf;
    if (value == "lf") return LineEnd::lf;
    if (value == "auto") return LineEnd::automatic;
    throw ToolError("--eol: invalid value " + shellQuoted(value) + " (allowed: crlf, lf, auto)");
}

// Once a character is not a digit, `digits` stays false and `jobs` stays 0: "12x" goes 1, 12, 0
// and is refused. The cap of 16 in the help text is not applied here.
unsigned jobsNamed(const std::string& value) {
    unsigned jobs = 0;
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // wrap. The length counts leading zeros too.
    bool digits = !value.empty() && value.size() <= 9;
    for (const char c : value) {
        digits = digits && c >= '0' && c <= '9';
        jobs = digits ? jobs * 10 + static_cast<unsigned>(c - '0') : 0;
    }
    // Zero is refused because jobs == 0 in Options stands for no choice made.
    if (!digits || jobs == 0) {
        throw ToolError("--jobs: invalid value " + shellQuoted(value) + " (allowed: a number of workers, 1 or more)");
    }
    return jobs;
}

// A number with an optional suffix, as sort -S takes it.
MemorySize memoryNamed(const std::string& value) {
    MemorySize size;
    std::size_t at = 0;
    bool valid = !value.empty();
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at) {
        // Tested before the multiplication: up to this bound, ten times the amount plus a digit of
        // 9 still fits 64 bits. After a failure the loop runs on and the amount may wrap, which
        // does no harm, as the value is then refused.
        valid = valid && size.amount <= (UINT64_MAX - 9) / 10;
        size.amount = size.amount * 10 + static_cast<std::uint64_t>(value[at] - '0');
    }
    // At least one digit, and at most one character after the digits: "K" and "10MB" both fail.
    valid = valid && at > 0 && value.size() - at <= 1;
    // Without a suffix the number counts units of 1024 bytes: "100" becomes 100 << 10 = 102400.
    unsigned shift = 10;
    if (valid && at < value.size()) {
        switch (value[at]) {
            case '%':
                // The amount stays a plain percentage, with no shift; memoryBudget turns it into
                // bytes once physical memory is known.
                size.percent = true;
                valid = size.amount <= 100;
                shift = 0;
                break;
            case 'b':
                shift = 0;
                break;
            case 'k':
            case 'K':
                shift = 10;
                break;
            case 'm':
            case 'M':
                shift = 20;
                break;
            case 'g':
            case 'G':
                shift = 30;
                break;
            case 't':
            case 'T':
                shift = 40;
                break;
            default:
                valid = false;
        }
    }
    // Refuses an amount whose top bits the shift would lose. With G the bound is 2^34 - 1, so
    // 17179869183G passes and 17179869184G does not.
    valid = valid && (shift == 0 || size.amount <= (UINT64_MAX >> shift));
    if (!valid) {
        throw ToolError("--buffer-size: invalid value " + shellQuoted(value) +
                        " (allowed: a number with b, K, M, G, T or %)");
    }
    // Must follow the check above. "2G" gives 2 << 30 = 2147483648 bytes.
    size.amount <<= shift;
    return size;
}

OutputFormat formatNamed(const std::string& value) {
    if (value == "report") return OutputFormat::report;
    if (value == "tsv") return OutputFormat::tsv;
    if (value == "entries") return OutputFormat::entries;
    throw ToolError("--format: invalid value " + shellQuoted(value) + " (allowed: report, tsv, entries)");
}

// Starts with all three flags off, so the list replaces the default of all sections. A flag's
// index is the name's index in sectionNames; the order of the names in the value has no effect,
// and a repeated name sets its flag again.
std::array<bool, 3> sectionsNamed(const std::string& value) {
    std::array<bool, 3> sections{};
    std::string_view rest = value;
    for (;;) {
        // Without a comma, find gives npos and substr takes all that is left. For "list1,common"
        // the first name is "list1"; six characters are then dropped and "common" is the last. A
        // trailing comma leaves an empty name to look up.
        const std::string_view name = rest.substr(0, rest.find(','));
        const auto* const found = std::find(sectionNames.begin(), sectionNames.end(), name);
        if (found == sectionNames.end()) {
            throw ToolError("--only: invalid value " + shellQuoted(value) +
                            " (allowed: common, list1, list2, separated by commas)");
        }
        sections[static_cast<std::size_t>(found - sectionNames.begin())] = true;
        // A name as long as the rest had no comma after it. This must be tested before
        // remove_prefix, which would otherwise cut one character more than there is.
        if (name.size() == rest.size()) {
            return sections;
        }
        rest.remove_prefix(name.size() + 1);
    }
}

// What the options said, beyond Options itself, for the checks at the end.
struct Given {
    // Set together with options.mode, so that a second mode option can be compared with the first.
    bool mode = false;
    // Tells an explicit --format=report from the default, which has the same value in Options.
    bool format = false;
    // Needed because --only=common,list1,list2 leaves the sections equal to their default.
    bool only = false;
};

// Stores one option. When an option is repeated the last value wins, and a second --only replaces
// the first instead of adding to it; the two output modes are the exception. `value` is empty for
// options that take none.
void apply(Options& options, Given& given, Option option, const std::string& value) {
    const auto setMode = [&](OutputMode mode) {
        // Repeating the same mode (-d -d) is accepted; -d with -i throws, whichever comes first.
        if (given.mode && options.mode != mode) {
            throw ToolError("--in-place and --document cannot be used together");
        }
        options.mode = mode;
        given.mode = true;
    };
    switch (option) {
        case Option::document:
            setMode(OutputMode::document);
            break;
        case Option::inPlace:
            setMode(OutputMode::inPlace);
            break;
        case Option::only:
            options.sections = sectionsNamed(value);
            given.only = true;
            break;
        case Option::format:
            options.format = formatNamed(value);
            given.format = true;
            break;
        case Option::eol:
            options.lineEnd = lineEndNamed(value);
            break;
        case Option::zeroTerminated:
            options.zeroTerminated = true;
            break;
        case Option::jobs:
            options.jobs = jobsNamed(value);
            break;
        case Option::memory:
            options.memory = memoryNamed(value);
            break;
        case Option::temporaryDirectory:
            // An empty string in Options means the default folder, so an empty DIR let through
            // would be silently ignored.
            if (value.empty()) {
                throw ToolError("--temporary-directory: an empty DIR was given");
            }
            options.temporaryDirectory = value;
            break;
        case Option::quiet:
            options.quiet = true;
            break;
        case Option::help:
            options.help = true;
            break;
        case Option::version:
            options.version = true;
            break;
    }
}

// Needs the complete options and FILEs. The format that --only implies is settled first, because
// the checks after it read options.format.
void checkCombination(Options& options, const Given& given) {
    // --only=list1 alone becomes entries; with --format=tsv the explicit choice stands.
    if (given.only && !given.format) {
        options.format = OutputFormat::entries;
    }
    // After the step above, this can be true only when --format=report was given outright.
    if (given.only && options.format == OutputFormat::report) {
        throw ToolError("--only cannot be used with --format=report: the report always has all three sections");
    }
    // Also reads "--document" in plain report mode, but it is used only where the mode is known to
    // be another.
    const char* const modeName = options.mode == OutputMode::inPlace ? "--in-place" : "--document";
    if (options.mode != OutputMode::report && options.files.size() == 2) {
        throw ToolError(std::string(modeName) + " takes one FILE, not two");
    }
    if (options.mode != OutputMode::report && options.format != OutputFormat::report) {
        // Blames an option the user typed: with "-d --only=list1" the format is entries by
        // implication, so the message names --only and not --format=entries.
        const std::string asked = !given.format                         ? "--only"
                                  : options.format == OutputFormat::tsv ? "--format=tsv"
                                                                        : "--format=entries";
        throw ToolError(asked + " cannot be used with " + modeName);
    }
    // lineEnd is set by any --eol, so even --eol=auto conflicts.
    if (options.zeroTerminated && options.lineEnd) {
        throw ToolError("--eol cannot be used with --zero-terminated: a NUL ends every line");
    }
    // No FILE at all also means standard input. Two FILEs were refused above, so files[0] is the
    // one to rewrite.
    if (options.mode == OutputMode::inPlace && (options.files.empty() || options.files[0] == "-")) {
        throw ToolError("--in-place needs a FILE, not standard input");
    }
    if (options.files.size() == 2 && options.files[0] == "-" && options.files[1] == "-") {
        throw ToolError("only one of FILE1 and FILE2 can be standard input");
    }
}

}  // namespace

// Returns an index into `names`. An exact name wins at once, even if it also begins a longer name
// or other candidates were already collected. An empty `given`, as from "--=x", matches no prefix
// and is reported as unknown.
std::size_t matchLongOption(std::string_view given, std::span<const std::string_view> names) {
    std::vector<std::size_t> candidates;
    for (std::size_t at = 0; at < names.size(); ++at) {
        if (names[at] == given) {
            return at;
        }
        if (!given.empty() && names[at].substr(0, given.size()) == given) {
            candidates.push_back(at);
        }
    }
    const std::string quoted = shellQuoted("--" + std::string(given));
    if (candidates.empty()) {
        throw ToolError("unknown option " + quoted + " (see pairsift --help)");
    }
    if (candidates.size() > 1) {
        std::string message = "option " + quoted + " is ambiguous; possibilities:";
        for (const std::size_t at : candidates) {
            message += " --" + std::string(names[at]);
        }
        throw ToolError(message);
    }
    return candidates.front();
}

// Expects the arguments without the program's name, as the walk starts at index 0 and would take
// it for a FILE. Options and FILEs may be mixed.
Options parseOptions(const std::vector<std::string>& arguments) {
    Options options;
    Given given;
    std::vector<std::string_view> longNames;
    for (const OptionEntry& entry : optionTable) {
        longNames.push_back(entry.longName);
    }
    // Advances the caller's index, so that the walk does not read the value again as an argument.
    // The next argument is taken whatever it looks like: "-j -i" makes "-i" the value, which
    // jobsNamed then refuses.
    const auto valueAfter = [&](std::size_t& at, const std::string& shownName) {
        if (at + 1 == arguments.size()) {
            throw ToolError(shownName + " needs a value (see pairsift --help)");
        }
        return arguments[++at];
    };
    bool optionsEnded = false;
    // --help or --version stops the walk: later arguments are not looked at, while an error in an
    // earlier one has already been thrown.
    for (std::size_t at = 0; at < arguments.size() && !options.help && !options.version; ++at) {
        const std::string& argument = arguments[at];
        // A lone "-" is shorter than two characters and so counts as a FILE, standard input. After
        // "--", everything does, a second "--" included.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (argument.empty()) {
                throw ToolError("an empty FILE name was given");
            }
            if (options.files.size() == 2) {
                throw ToolError("at most two FILEs can be given, got another: " + shellQuoted(argument));
            }
            options.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument[1] == '-') {
            const std::string_view body = std::string_view(argument).substr(2);
            // Cuts at the first '=', so the value may contain more of them: "only=list1" gives the
            // name "only" and the value "list1".
            const std::size_t equals = body.find('=');
            const OptionEntry& entry = optionTable[matchLongOption(body.substr(0, equals), longNames)];
            // The full name, so that messages are clear even when the user typed a shortened one.
            const std::string shownName = "--" + std::string(entry.longName);
            // Even "--quiet=", with nothing after the sign, is refused.
            if (!entry.takesValue && equals != std::string_view::npos) {
                throw ToolError(shownName + " takes no value (see pairsift --help)");
            }
            // An '=' settles the matter even with nothing after it: "--temporary-directory="
            // yields an empty value and leaves the next argument alone.
            const std::string value = !entry.takesValue                  ? std::string()
                                      : equals != std::string_view::npos ? std::string(body.substr(equals + 1))
                                                                         : valueAfter(at, shownName);
            apply(options, given, entry.option, value);
        } else {
            // A bundle of short options; one that takes a value takes the
            // rest of the bundle, or else the next argument.
            for (std::size_t letter = 1; letter < argument.size() && !options.help; ++letter) {
                const auto* const entry =
                    std::find_if(std::begin(optionTable), std::end(optionTable),
                                 [&](const OptionEntry& e) { return e.shortName == argument[letter]; });
                if (entry == std::end(optionTable)) {
                    throw ToolError("unknown option " + shellQuoted(std::string("-") + argument[letter]) +
                                    " (see pairsift --help)");
                }
                // In "-dj2", d is applied here and the loop goes on to j, which takes "2".
                if (!entry->takesValue) {
                    apply(options, given, entry->option, {});
                    continue;
                }
                const std::string shownName = std::string("-") + entry->shortName;
                // The rest is taken as it stands, with no '=' removed: "-j=2" passes "=2", which
                // is refused.
                apply(options, given, entry->option,
                      letter + 1 < argument.size() ? argument.substr(letter + 1) : valueAfter(at, shownName));
                // The remaining characters were the value, not more options.
                break;
            }
        }
    }
    // Skips the combination checks, so that help is shown even beside options that conflict.
    if (options.help || options.version) {
        return options;
    }
    checkCombination(options, given);
    return options;
}

}  // namespace pairsift::cli
