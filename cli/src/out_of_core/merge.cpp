#include "out_of_core/merge.hpp"

#include <queue>

#include "out_of_core/records.hpp"
#include "out_of_core/temporary_writer.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/worker_tasks.hpp"

namespace pairsift::cli {
namespace {

// One range of one run, read at its own offsets, so that several ranges of
// a run file are merged at once.
struct RangeReader {
    RangeReader(std::FILE* file, const std::vector<std::uint64_t>& starts, std::size_t range, std::size_t buffer,
                ProgressLine& progress)
        : reader(file, starts[range], starts[range + 1], buffer, &progress) {}
    bool next() { return reader.next(entry, parseEntry); }

    BlockReader reader;
    TallyEntry entry;  // its display lies in the reader's buffer until the next call
};

std::vector<OpenStream> openRuns(const TemporaryFolder& folder, std::size_t first, std::size_t end) {
    std::vector<OpenStream> files;
    files.reserve(end - first);
    for (std::size_t at = first; at < end; ++at) {
        files.push_back(folder.openToRead(Runs::fileOf(at)));
    }
    return files;
}

// Readers of one range of the runs first, first + 1, ... open in `files`.
std::vector<RangeReader> readersOf(const std::vector<OpenStream>& files, const Runs& runs, std::size_t first,
                                   std::size_t range, std::size_t buffer, ProgressLine& progress) {
    std::vector<RangeReader> readers;
    readers.reserve(files.size());
    for (std::size_t at = 0; at < files.size(); ++at) {
        readers.emplace_back(files[at].get(), runs.rangeStarts[first + at], range, buffer, progress);
    }
    return readers;
}

// The readers' entries in folded order, each passed to onEntry.
template <typename OnEntry>
void mergeEntries(std::vector<RangeReader>& readers, const OnEntry& onEntry) {
    const auto later = [&](std::size_t a, std::size_t b) {
        return lessNoCase(readers[b].entry.display, readers[a].entry.display);
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
    for (std::size_t at = 0; at < readers.size(); ++at) {
        if (readers[at].next()) {
            heads.push(at);
        }
    }
    while (!heads.empty()) {
        const std::size_t at = heads.top();
        heads.pop();
        onEntry(readers[at].entry);
        if (readers[at].next()) {
            heads.push(at);
        }
    }
}

// The runs first to end merged, range by range, into one run named `name`;
// returns where its ranges begin, then its end.
std::vector<std::uint64_t> mergeBatch(const Plan& plan, const Runs& runs, std::size_t first, std::size_t end,
                                      const std::string& name, TemporaryFolder& folder, ProgressLine& progress) {
    const std::vector<OpenStream> files = openRuns(folder, first, end);
    TemporaryWriter merged(folder, name, plan.writeBuffer);
    std::vector<std::uint64_t> starts(runs.ranges + 1, 0);
    for (std::size_t range = 0; range < runs.ranges; ++range) {
        starts[range] = merged.bytes();
        std::vector<RangeReader> readers =
            readersOf(files, runs, first, range, plan.readerBuffer(files.size()), progress);
        mergeEntries(readers, [&](const TallyEntry& entry) {
            appendEntry(merged.buffer(), entry);
            merged.recordDone();
        });
    }
    starts[runs.ranges] = merged.bytes();
    merged.close();
    return starts;
}

// Runs merged a batch at a time into longer runs of the same form, until
// `most` remain.
Runs mergeInPasses(const Plan& plan, Runs runs, std::size_t most, TemporaryFolder& folder, ProgressLine& progress) {
    // A batch's runs and the run they make are open at once.
    const std::size_t batch = std::max<std::size_t>(most, 3) - 1;
    while (runs.count() > most) {
        std::vector<std::vector<std::uint64_t>> starts;
        for (std::size_t first = 0; first < runs.count(); first += batch) {
            const std::size_t end = std::min(first + batch, runs.count());
            starts.push_back(
                mergeBatch(plan, runs, first, end, "m." + std::to_string(starts.size()), folder, progress));
            for (std::size_t at = first; at < end; ++at) {
                folder.remove(Runs::fileOf(at));
            }
        }
        for (std::size_t at = 0; at < starts.size(); ++at) {
            folder.rename("m." + std::to_string(at), Runs::fileOf(at));
        }
        runs.rangeStarts = std::move(starts);
    }
    return runs;
}

// One range's entries, in folded order, to its three group files as output
// lines; returns each group's lines.
std::array<std::uint64_t, 3> mergeRange(std::vector<RangeReader>& readers, std::size_t range, const Plan& plan,
                                        const OutputForm& form, TemporaryFolder& folder) {
    std::vector<TemporaryWriter> groups;
    groups.reserve(allGroups.size());
    for (const Group group : allGroups) {
        groups.emplace_back(folder, GroupFiles::fileOf(range, group), plan.writeBuffer);
    }
    const std::string_view lineEnd = lineEndText(form.lineEnd);
    const LineForm lineForm = lineFormOf(form.format);
    mergeEntries(readers, [&](const TallyEntry& entry) {
        const Group group = groupOf(entry);
        if (form.sections[group]) {
            std::string& out = groups[group].buffer();
            appendEntryLine(out, lineForm, group, entry);
            out.append(lineEnd);
            groups[group].recordDone();
        }
    });
    std::array<std::uint64_t, 3> lines{};
    for (const Group group : allGroups) {
        lines[group] = groups[group].records();
        groups[group].close();
    }
    return lines;
}

}  // namespace

std::array<std::uint64_t, 3> GroupFiles::totals() const noexcept {
    std::array<std::uint64_t, 3> sum{};
    for (const auto& range : lines) {
        for (const Group group : allGroups) {
            sum[group] += range[group];
        }
    }
    return sum;
}

GroupFiles mergeRuns(const Plan& plan, Runs runs, const OutputForm& form, TemporaryFolder& folder,
                     ProgressLine& progress) {
    progress.begin("merging", runs.bytes);
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(plan.workers, runs.ranges));
    // Each worker keeps its range's three group files open beside the runs.
    const std::size_t groupFiles = 3 * std::size_t{workers};
    const std::size_t most = std::max<std::size_t>(plan.freeFiles > groupFiles ? plan.freeFiles - groupFiles : 0, 2);
    runs = mergeInPasses(plan, std::move(runs), most, folder, progress);
    std::vector<OpenStream> files = openRuns(folder, 0, runs.count());
    GroupFiles groups;
    groups.lines.assign(runs.ranges, {});
    const std::size_t buffer = plan.readerBuffer(runs.count() * workers);
    runEach(workers, runs.ranges, [&](std::size_t range) {
        std::vector<RangeReader> readers = readersOf(files, runs, 0, range, buffer, progress);
        groups.lines[range] = mergeRange(readers, range, plan, form, folder);
    });
    files.clear();  // closed before they go, as Windows wants
    for (std::size_t at = 0; at < runs.count(); ++at) {
        folder.remove(Runs::fileOf(at));
    }
    return groups;
}

}  // namespace pairsift::cli
