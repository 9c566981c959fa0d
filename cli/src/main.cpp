// pairsift: the Notepad++ command Pairsift on a file or standard input.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <filesystem>

#include "in_place.hpp"
#include "input_file.hpp"
#include "memory_budget.hpp"
#include "options.hpp"
#include "out_of_core.hpp"
#include "output_file.hpp"
#include "pairsift_version.h"
#include "standard_streams.hpp"
#include "tool_output.hpp"
#include "usable_cores.hpp"
#include "worker_memory.hpp"

namespace {

using namespace pairsift;
using namespace pairsift::cli;

// The first bytes of a file, up to `limit`.
std::string startOf(const std::string& name, std::size_t limit) {
    std::string start(limit, '\0');
    std::FILE* const file = std::fopen(name.c_str(), "rb");
    start.resize(file == nullptr ? 0 : std::fread(start.data(), 1, limit, file));
    if (file != nullptr) {
        std::fclose(file);
    }
    return start;
}

// The first line end of a file, as --eol=auto reads it; empty for none.
std::string firstLineEndOf(const std::string& name) {
    std::FILE* const file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    int byte = 0;
    while ((byte = std::fgetc(file)) != EOF && byte != '\n' && byte != '\r') {
    }
    std::fclose(file);
    return byte == EOF ? std::string() : std::string(1, static_cast<char>(byte));
}

// Whether the inputs are regular files too large for the memory budget;
// if so, fills `run` for them. Standard input, pipes and --in-place are
// read into memory.
bool comparesOutOfCore(const Options& options, unsigned workers, OutOfCoreRun& run) {
    if (options.mode == OutputMode::inPlace || options.files.empty()) {
        return false;
    }
    std::uint64_t bytes = 0;
    for (const std::string& name : options.files) {
        std::error_code error;
        if (name == "-" || !std::filesystem::is_regular_file(name, error)) {
            return false;
        }
        bytes += std::filesystem::file_size(name, error);
    }
    run.budget = memoryBudget(options.memory, memoryLimits());
    if (inMemoryNeed(bytes, startOf(options.files[0], std::size_t{1} << 20)) <= run.budget) {
        return false;
    }
    run.files = options.files;
    run.bytes = bytes;
    run.withInput = options.mode == OutputMode::document;
    run.temporaryDirectory = options.temporaryDirectory;
    const std::string first = firstLineEndOf(options.files[0]);
    const std::string second = options.files.size() == 2 ? firstLineEndOf(options.files[1]) : std::string();
    run.form = OutputForm{resolveLineEnd(options, first, second), options.format, options.sections, workers};
    return true;
}

int run(const std::vector<std::string>& arguments) {
    const Options options = parseOptions(arguments);
    if (options.help || options.version) {
        OutputFile out(stdout, "standard output");
        out.write(options.help ? usageText : "pairsift " PAIRSIFT_VERSION_STRING "\n");
        out.flush();
        return 0;
    }

    const unsigned workers = options.jobs > 0 ? options.jobs : usableCores();
    const auto formFor = [&](std::string_view first, std::string_view second = {}) {
        return OutputForm{resolveLineEnd(options, first, second), options.format, options.sections, workers};
    };
    if (options.mode == OutputMode::inPlace) {
        InPlaceFile file(options.files[0]);
        const std::string_view input(file.bytes());
        file.replace([&](OutputFile& out) { writeDocumentOutput(out, input, true, formFor(input)); });
        return 0;
    }
    if (OutOfCoreRun large; comparesOutOfCore(options, workers, large)) {
        OutputFile out(stdout, "standard output");
        writeOutOfCore(out, large);
        return 0;
    }
    const auto read = [&](const std::string& name) {
        return name == "-" ? readStream(stdin, "standard input") : readFile(name, workers);
    };
    OutputFile out(stdout, "standard output");
    if (options.files.size() == 2) {
        const Bytes first = read(options.files[0]);
        const Bytes second = read(options.files[1]);
        writeTwoListOutput(out, first, second, formFor(first, second));
        return 0;
    }
    const Bytes input = read(options.files.empty() ? std::string("-") : options.files[0]);
    writeDocumentOutput(out, input, options.mode == OutputMode::document, formFor(input));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit, a write should fail and be reported, not kill
    // the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    useBinaryStandardStreams();
    keepWorkerMemorySmall();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("pairsift: out of memory\n", stderr);
    } catch (const std::exception& error) {  // ToolError and the rest
        std::fprintf(stderr, "pairsift: %s\n", error.what());
    }
    return 2;
}
