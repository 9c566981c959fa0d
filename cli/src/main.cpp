// pairsift: the Notepad++ command Pairsift on a file or standard input.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "gathered_inputs.hpp"
#include "in_place/in_place.hpp"
#include "input_file.hpp"
#include "memory_budget.hpp"
#include "options.hpp"
#include "out_of_core/out_of_core.hpp"
#include "output_file.hpp"
#include "pairsift_version.h"
#include "platform/positional_read.hpp"
#include "platform/removal_on_signal.hpp"
#include "platform/standard_streams.hpp"
#include "tool_output.hpp"
#include "platform/usable_cores.hpp"
#include "platform/worker_memory.hpp"

namespace {

using namespace pairsift;
using namespace pairsift::cli;

// The first line end of an input, as --eol=auto reads it; empty for none.
std::string firstLineEndOf(const OpenInput& input) {
    std::string block(std::size_t{1} << 16, '\0');
    for (std::uint64_t at = 0;; at += block.size()) {
        const std::size_t got = readAt(input.stream.get(), block.data(), block.size(), at, input.quoted);
        const std::size_t end = std::string_view(block.data(), got).find_first_of("\r\n");
        if (end != std::string_view::npos) {
            return std::string(1, block[end]);
        }
        if (got < block.size()) {
            return {};
        }
    }
}

OutOfCoreRun outOfCoreRun(const Options& options, unsigned workers, std::uint64_t budget,
                          const std::vector<const OpenInput*>& inputs, std::uint64_t size) {
    OutOfCoreRun large;
    const std::string first = firstLineEndOf(*inputs[0]);
    const std::string second = inputs.size() == 2 ? firstLineEndOf(*inputs[1]) : std::string();
    large.form = OutputForm{resolveLineEnd(options, first, second), options.format, options.sections, workers};
    large.inputs = inputs;
    large.bytes = size;
    large.withInput = options.mode != OutputMode::report;
    large.budget = budget;
    large.temporaryDirectory = options.temporaryDirectory;
    large.showProgress = !options.quiet && standardErrorIsTerminal();
    return large;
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
    const std::uint64_t budget = memoryBudget(options.memory, memoryLimits());
    if (options.mode == OutputMode::inPlace) {
        const std::string& name = options.files[0];
        InPlaceFile file(name);
        if (file.size() > bytesInMemory(budget, file.start(sampleSize))) {
            // Read through a stream of the taken file: replace() refuses a
            // file that changed or was replaced meanwhile.
            const OpenInput taken = file.openInput();
            const OutOfCoreRun large = outOfCoreRun(options, workers, budget, {&taken}, file.size());
            file.replace([&](OutputFile& out) { writeOutOfCore(out, large); });
            return 0;
        }
        const Bytes input = file.read();
        file.replace([&](OutputFile& out) { writeDocumentOutput(out, input, true, formFor(input)); });
        return 0;
    }
    const std::vector<std::string> names = options.files.empty() ? std::vector<std::string>{"-"} : options.files;
    const GatheredInputs inputs = gatherInputs(names, budget, workers, options.temporaryDirectory);
    OutputFile out(stdout, "standard output");
    try {
        if (inputs.outOfCore) {
            std::vector<const OpenInput*> files;
            for (const OpenInput& input : inputs.files) {
                files.push_back(&input);
            }
            writeOutOfCore(out, outOfCoreRun(options, workers, budget, files, inputs.size));
        } else if (names.size() == 2) {
            writeTwoListOutput(out, inputs.bytes[0], inputs.bytes[1], formFor(inputs.bytes[0], inputs.bytes[1]));
        } else {
            writeDocumentOutput(out, inputs.bytes[0], options.mode == OutputMode::document, formFor(inputs.bytes[0]));
        }
    } catch (const std::bad_alloc&) {
        if (out.began()) {
            throw ToolError("out of memory after the output began; the output is incomplete");
        }
        throw;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef SIGXFSZ
    // Past a file-size limit, a write should fail and be reported, not kill
    // the tool half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    keepStandardStreamsOpen();
    // Before any thread starts: each inherits the signals held back.
    watchSignals();
    useBinaryStandardStreams();
    allowManyOpenFiles();
    keepWorkerMemorySmall();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc&) {
        std::fputs("pairsift: out of memory\n", stderr);
    } catch (const std::exception& error) {  // ToolError and the rest
        // Everything of the run's is gone by now.
        endOnBrokenPipe();
        std::fprintf(stderr, "pairsift: %s\n", error.what());
    }
    return 2;
}
