// Out of core, in stages that hand their results on: the lines of List 1
// and List 2 split by their keyed hash into partition files, in document
// order within each (split); each partition tallied and sorted in memory
// by the engine into a run of entries (runs); the runs merged in folded
// order, range by range, into the three groups' lines (merge); then the
// output written. Equal keys always share a partition, so no entry spans
// two runs.
#include "out_of_core/out_of_core.hpp"

#include <memory>

#include "fewer_workers.hpp"
#include "out_of_core/merge.hpp"
#include "out_of_core/runs.hpp"
#include "out_of_core/split.hpp"
#include "platform/standard_streams.hpp"
#include "progress_line.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// Everything but the output, which may then not run out of memory: what it
// needs is held already.
struct Prepared {
    explicit Prepared(const OutOfCoreRun& run)
        : folder(run.temporaryDirectory), progress(run.showProgress ? stderr : nullptr) {}

    TemporaryFolder folder;
    ProgressLine progress;
    GroupFiles groups;
    std::string copyBuffer;
};

std::unique_ptr<Prepared> prepare(const OutOfCoreRun& run, unsigned workers) {
    auto prepared = std::make_unique<Prepared>(run);
    const Plan plan = planFor(run.budget, run.bytes, workers, openFilesAllowed());
    SplitInput split = splitInput(plan, run, prepared->folder, prepared->progress);
    Runs runs = tallyIntoRuns(plan, std::move(split), run.key, prepared->folder, prepared->progress);
    prepared->groups = mergeRuns(plan, std::move(runs), run.form, prepared->folder, prepared->progress);
    prepared->copyBuffer.assign(plan.copyBuffer, '\0');
    return prepared;
}

// The first `size` bytes of a file, or all it has, read at offsets through
// `buffer`.
void copyFile(OutputFile& out, std::FILE* file, const std::string& quoted, std::string& buffer,
              std::uint64_t size = UINT64_MAX) {
    for (std::uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const std::size_t got = readAt(file, buffer.data(), want, done, quoted);
        out.write(std::string_view(buffer.data(), got));
        done += got;
        if (got < want) {
            break;
        }
    }
}

// The document with -d, then the groups: the run's only output, after a
// check that every input is as it was when it was opened. A file rewritten
// while the run read it in passes would give a report of neither version.
void writeOutput(OutputFile& out, const OutOfCoreRun& run, Prepared& prepared) {
    for (const OpenInput* input : run.inputs) {
        if (stampOf(input->stream.get()) != input->stamp) {
            throw ToolError(input->quoted + " changed while it was being read");
        }
    }
    const OpenInput& document = *run.inputs[0];
    // The output may go to the same terminal: the line goes first.
    prepared.progress.finish();
    out.useLineEnd(lineEndText(run.form.lineEnd));
    if (run.withInput) {
        copyFile(out, document.stream.get(), document.quoted, prepared.copyBuffer, document.size);
    }
    TemporaryFolder& folder = prepared.folder;
    writeGroups(out, run.form, prepared.groups.totals(), [&](Group group) {
        for (std::size_t range = 0; range < prepared.groups.lines.size(); ++range) {
            const std::string name = GroupFiles::fileOf(range, group);
            copyFile(out, folder.openToRead(name).get(), "a temporary file", prepared.copyBuffer);
            folder.remove(name);
        }
    });
}

}  // namespace

void writeOutOfCore(OutputFile& out, const OutOfCoreRun& run) {
    // A try that fails gives its memory and files back before the next; none
    // is made once the output has begun.
    const std::unique_ptr<Prepared> prepared = withFewerWorkersOnFailure(
        run.form.workers, [&](unsigned workers) { return prepare(run, workers); }, retryWithFewerWorkers());
    writeOutput(out, run, *prepared);
}

}  // namespace pairsift::cli
