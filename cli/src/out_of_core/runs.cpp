/*
 * Turns each partition into one sorted run file on the workers, noting the offset at which each
 * merge range starts. Entries arrive in folded order, so one forward pass over the splitters finds
 * all the offsets. Each worker writes only its own run's row of rangeStarts, which is sized
 * beforehand; the byte total is atomic because the workers share it.
 */
#include "out_of_core/runs.hpp"

#include <atomic>

#include "out_of_core/records.hpp"
#include "out_of_core/streamed_tally.hpp"
#include "out_of_core/temporary_writer.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/worker_tasks.hpp"

namespace pairsift::cli {
namespace {

// Calls onEntry(entry) for each entry of the partition's tally, in folded
// order: in memory when it fits, else a block at a time.
template <typename OnEntry>
void forEachEntryOf(const Plan& plan, const Part& part, const HashKey& key, const TemporaryFolder& folder,
                    const OnEntry& onEntry) {
    if (!plan.fits(part.bytes, part.records)) {
        // The narrowing casts lose nothing: streamedTally throws before a count passes INT32_MAX.
        for (const HeldEntry& entry : streamedTally(folder, part, plan.writeBuffer, key)) {
            onEntry(TallyEntry{entry.display, static_cast<std::int32_t>(entry.count1),
                               static_cast<std::int32_t>(entry.count2)});
        }
        return;
    }
    const LoadedPart loaded = load(folder, part);
    for (const TallyEntry& entry : sortedTally(loaded.list1, loaded.list2, key)) {
        onEntry(entry);
    }
}

}  // namespace

Runs tallyIntoRuns(const Plan& plan, SplitInput split, const HashKey& key, TemporaryFolder& folder,
                   ProgressLine& progress) {
    std::uint64_t total = 0;
    for (const Part& part : split.parts) {
        total += part.bytes;
    }
    progress.begin("sorting", total);
    Runs runs;
    runs.ranges = split.splitters.size() + 1;
    runs.rangeStarts.assign(split.parts.size(), std::vector<std::uint64_t>(runs.ranges + 1, 0));
    std::atomic<std::uint64_t> runBytes{0};
    runEach(plan.workers, runs.count(), [&](std::size_t at) {
        TemporaryWriter run(folder, Runs::fileOf(at), plan.writeBuffer);
        std::vector<std::uint64_t>& starts = runs.rangeStarts[at];
        std::size_t range = 0;
        forEachEntryOf(plan, split.parts[at], key, folder, [&](const TallyEntry& entry) {
            // An entry equal to a splitter opens the range after it. With splitters g and p and
            // entries a and q, both starts[1] and starts[2] get the offset of q, leaving the
            // middle range empty.
            while (range < split.splitters.size() && !lessNoCase(entry.display, split.splitters[range])) {
                starts[++range] = run.bytes();
            }
            appendEntry(run.buffer(), entry);
            run.recordDone();
        });
        // Ranges past the last entry start at the end of the run, and the final slot holds that
        // end.
        while (range < runs.ranges) {
            starts[++range] = run.bytes();
        }
        run.close();
        runBytes += run.bytes();
        // The partition goes only once its run is closed, and its disk space is freed for later
        // runs.
        folder.remove(split.parts[at].name);
        progress.advance(split.parts[at].bytes);
    });
    runs.bytes = runBytes;
    return runs;
}

}  // namespace pairsift::cli
