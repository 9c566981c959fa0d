#include "out_of_core/split.hpp"

#include <mutex>

#include "out_of_core/key_sample.hpp"
#include "out_of_core/piece_split.hpp"
#include "pairsift/worker_tasks.hpp"

namespace pairsift::cli {
namespace {

// Partitions past the budget cut again on the workers, each read a block at
// a time. A piece that the cut cannot shrink (a single key repeated) is
// marked to go as it is. The pieces' files stay within the open files of
// the first cut.
std::vector<Part> cutAgain(const Plan& plan, const std::vector<Part>& parts, TemporaryFolder& folder) {
    std::vector<Part> pieces;
    std::mutex piecesGuard;
    const auto workers = static_cast<unsigned>(std::clamp<std::size_t>(parts.size(), 1, plan.workers));
    const unsigned mostPieces = std::max(plan.maxPartitions / workers, 2U);
    runEach(workers, parts.size(), [&](std::size_t at) {
        const Part& part = parts[at];
        PartitionWriter writer(folder, part.name,
                               std::min(plan.partitionsFor(needOf(part.bytes, part.records)) + 1, mostPieces),
                               randomHashKey(), plan.budget / workers);
        forEachRecord(folder, part, plan.writeBuffer,
                      [&](const LineRecord& record) { writer.add(record.list, record.line); });
        std::vector<Part> cut = writer.finish(part.depth + 1);
        folder.remove(part.name);
        const std::lock_guard<std::mutex> lock(piecesGuard);
        for (Part& piece : cut) {
            if (piece.records == part.records) {
                piece.depth = maxDepth;
            }
            pieces.push_back(std::move(piece));
        }
    });
    return pieces;
}

}  // namespace

SplitInput splitInput(const Plan& plan, const OutOfCoreRun& run, TemporaryFolder& folder, ProgressLine& progress) {
    progress.begin("splitting", run.bytes);
    KeySample sample(plan.sampleBytes);
    PartitionWriter writer(folder, "p", plan.firstPartitions, run.key, plan.budget);
    splitInPieces(run.inputs, lineBreaksOf(run.form.lineEnd), plan.pieceSize, plan.workers, writer, sample, progress);
    SplitInput split;
    split.splitters = sample.splitters(plan.mergeRanges());
    std::vector<Part> parts = writer.finish(0);
    while (!parts.empty()) {
        std::vector<Part> tooLarge;
        for (Part& part : parts) {
            if (part.records == 0) {
                folder.remove(part.name);
            } else if (!plan.fits(part.bytes, part.records) && part.depth < maxDepth && part.records > 1) {
                tooLarge.push_back(std::move(part));
            } else {
                split.parts.push_back(std::move(part));
            }
        }
        parts = cutAgain(plan, tooLarge, folder);
    }
    return split;
}

}  // namespace pairsift::cli
