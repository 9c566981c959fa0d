// pairsift: the Notepad++ command Pairsift on a file or standard input.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "file_io.hpp"
#include "in_place.hpp"
#include "options.hpp"
#include "pairsift_version.h"
#include "tool_output.hpp"

namespace {

using namespace pairsift;
using namespace pairsift::cli;

int run(const std::vector<std::string>& arguments) {
    const Options options = parseOptions(arguments);
    if (options.help) {
        std::fputs(usageText, stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }
    if (options.version) {
        std::fputs("pairsift " PAIRSIFT_VERSION_STRING "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    }

    if (options.mode == OutputMode::inPlace) {
        InPlaceFile file(options.file);
        file.replace([&file](OutputFile& out) { writeToolOutput(out, std::string_view(file.bytes()), true); });
        return 0;
    }
    const Bytes input = readsStandardInput(options) ? readStream(stdin, "standard input") : readFile(options.file);
    OutputFile out(stdout, "standard output");
    writeToolOutput(out, std::string_view(input), options.mode == OutputMode::document);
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
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("pairsift: out of memory\n", stderr);
    } catch (const std::exception& error) {  // ToolError and the rest
        std::fprintf(stderr, "pairsift: %s\n", error.what());
    }
    return 2;
}
