// pairsift: the Notepad++ command Pairsift on a file or standard input.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "in_place.hpp"
#include "input_file.hpp"
#include "options.hpp"
#include "output_file.hpp"
#include "pairsift_version.h"
#include "standard_streams.hpp"
#include "tool_output.hpp"
#include "usable_cores.hpp"
#include "worker_memory.hpp"

namespace {

using namespace pairsift;
using namespace pairsift::cli;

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
