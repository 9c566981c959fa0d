// pairsift: the Notepad++ command Pairsift on a file or standard input.
#include <csignal>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "fewer_workers.hpp"
#include "gathered_inputs.hpp"
#include "in_place/in_place.hpp"
#include "input_file.hpp"
#include "memory_budget.hpp"
#include "options.hpp"
#include "out_of_core/out_of_core.hpp"
#include "output_file.hpp"
#include "pairsift_version.h"
#include "platform/native_path.hpp"
#include "platform/removal_on_signal.hpp"
#include "platform/standard_streams.hpp"
#include "platform/usable_cores.hpp"
#include "platform/worker_memory.hpp"
#include "tool_error.hpp"
#include "tool_output.hpp"

namespace {

using namespace pairsift;
using namespace pairsift::cli;

// The gathered inputs compared, in memory or out of core, and written in the
// form that the options ask for.
void writeComparison(OutputFile& out, const Options& options, const GatheredInputs& inputs, unsigned workers,
                     std::uint64_t budget) {
    // The tests turn the fallback off to measure what the workers cost.
    if (!inputs.outOfCore && retryWithFewerWorkers()) {
        std::uint64_t bytes = 0;
        for (const Bytes& input : inputs.bytes) {
            bytes += input.size();
        }
        const std::string_view sample = std::string_view(inputs.bytes[0]).substr(0, sampleSize);
        workers = workersWithinAddressSpace(workers, needOfText(bytes, sample), addressSpaceLeft());
    }
    const OutputForm form{resolveLineEnd(options, inputs.firstLineEnd()), options.format, options.sections, workers};
    const bool withInput = options.mode != OutputMode::report;
    if (inputs.outOfCore) {
        OutOfCoreRun large;
        large.inputs = inputs.filesToRead();
        large.bytes = inputs.size;
        large.withInput = withInput;
        large.form = form;
        large.budget = budget;
        large.temporaryDirectory = options.temporaryDirectory;
        large.showProgress = !options.quiet && standardErrorIsTerminal();
        writeOutOfCore(out, large);
    } else if (inputs.bytes.size() == 2) {
        writeTwoListOutput(out, inputs.bytes[0], inputs.bytes[1], form);
    } else {
        writeDocumentOutput(out, inputs.bytes[0], withInput, form);
    }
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
    const std::uint64_t budget = memoryBudget(options.memory, memoryLimits());
    if (options.mode == OutputMode::inPlace) {
        InPlaceFile file(options.files[0]);
        const GatheredInputs inputs = gatherInPlace(file, budget);
        file.replace([&](OutputFile& out) { writeComparison(out, options, inputs, workers, budget); });
        return 0;
    }
    const std::vector<std::string> names = options.files.empty() ? std::vector<std::string>{"-"} : options.files;
    const GatheredInputs inputs = gatherInputs(names, budget, workers, options.temporaryDirectory);
    OutputFile out(stdout, "standard output");
    try {
        writeComparison(out, options, inputs, workers, budget);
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
    useBinaryStandardStreams();
    allowManyOpenFiles();
    // Before the watcher's thread, which would else take an 8 MiB stack.
    keepWorkerMemorySmall();
    try {
        // Before any other thread starts: each inherits the signals held back.
        watchSignals();
        return run(commandLineArguments(argc, argv));
    } catch (const ToolError& error) {
        // Everything of the run's is gone by now.
        endOnBrokenPipe();
        // In pieces: nothing is allocated for the message.
        writeMessage("pairsift: ");
        writeMessage(error.what());
        writeMessage("\n");
    } catch (const std::bad_alloc&) {
        writeMessage("pairsift: out of memory\n");
    } catch (const std::length_error&) {  // an array larger than the address space allows
        writeMessage("pairsift: out of memory\n");
    } catch (const std::system_error& error) {  // a call the system refused
        endOnBrokenPipe();
        writeMessage("pairsift: ");
        try {
            writeMessage(error.code().message());
        } catch (const std::bad_alloc&) {
            writeMessage("out of memory");
        }
        writeMessage("\n");
    } catch (const std::exception&) {
        writeMessage("pairsift: internal error\n");
    }
    return 2;
}
