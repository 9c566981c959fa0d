// Out of core: the lines of List 1 and List 2 cut by their keyed hash into
// partition files, in document order within each; each partition tallied
// and sorted in memory by the engine into a run of entries; the runs merged
// in folded order, range by range, into the three groups' lines; then the
// output written. Equal keys always share a partition, so no entry spans
// two runs.
#include "out_of_core/out_of_core.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <queue>
#include <utility>

#include "fewer_workers.hpp"
#include "input_file.hpp"
#include "out_of_core/key_sample.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/limit_error.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/parallel_comparison.hpp"
#include "pairsift/report_layout.hpp"
#include "pairsift/worker_tasks.hpp"
#include "out_of_core/partition_files.hpp"
#include "out_of_core/piece_split.hpp"
#include "platform/positional_read.hpp"
#include "progress_line.hpp"
#include "quoting.hpp"
#include "platform/standard_streams.hpp"
#include "platform/temporary_folder.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

constexpr std::size_t readBlock = std::size_t{1} << 22;
// A run's own bytes per line beside the text: its list, its tally and the
// sorted entries.
constexpr std::uint64_t bytesPerLine = 96;
// Open partition files at once, at most; more are made by cutting a
// partition again.
constexpr unsigned maxPartitions = 512;
// Files kept for the standard streams, the input, the workers' own files.
constexpr std::size_t filesSpared = 48;
constexpr int maxDepth = 3;
constexpr std::uint64_t minWorkerBudget = std::uint64_t{8} << 20;
// A partition's budget at the least: a budget of a few bytes must not make
// files by the thousand.
constexpr std::uint64_t minPartBudget = std::uint64_t{16} << 10;

std::uint64_t needOf(std::uint64_t bytes, std::uint64_t lines) noexcept {
    return 2 * bytes + lines * bytesPerLine;
}

// One range of a run of sorted entries, read at its own offsets, so that
// several ranges of one run file are merged at once.
struct RunReader {
    std::FILE* file = nullptr;
    std::uint64_t offset = 0;
    std::uint64_t end = 0;
    std::string buffer;
    std::size_t at = 0;
    TallyEntry entry;  // its display lies in the buffer, until the next call
    std::size_t chunk = std::size_t{1} << 16;
    ProgressLine* progress = nullptr;

    bool fill(std::size_t want) {
        if (buffer.size() - at >= want) {
            return true;
        }
        buffer.erase(0, at);
        at = 0;
        const std::size_t old = buffer.size();
        const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(want, chunk), end - offset));
        buffer.resize(old + room);
        const std::size_t got = readAt(file, buffer.data() + old, room, offset, "a temporary file");
        buffer.resize(old + got);
        offset += got;
        progress->advance(got);
        return buffer.size() >= want;
    }
    // The counts and the longest length fit in 18 bytes.
    bool next() {
        if (!fill(18) && buffer.size() - at < 8) {
            return false;
        }
        std::memcpy(&entry.count1, buffer.data() + at, 4);
        std::memcpy(&entry.count2, buffer.data() + at + 4, 4);
        at += 8;
        const auto length = static_cast<std::size_t>(takeNumber(buffer, at));
        fill(length);
        entry.display = std::string_view(buffer).substr(at, length);
        at += length;
        return true;
    }
};

// An entry in a run file: its counts, the length and bytes of its display.
void appendRunEntry(std::string& out, const TallyEntry& entry) {
    out.append(reinterpret_cast<const char*>(&entry.count1), 4);
    out.append(reinterpret_cast<const char*>(&entry.count2), 4);
    appendNumber(out, entry.display.size());
    out.append(entry.display);
}

// The first `size` bytes of a file, or all it has, read at offsets through
// `buffer`, which the output phase holds from before its first byte.
void copyFile(OutputFile& out, std::FILE* file, const std::string& quoted, std::string& buffer,
              std::uint64_t size = UINT64_MAX) {
    std::uint64_t done = 0;
    while (done < size) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
        const std::size_t got = readAt(file, buffer.data(), want, done, quoted);
        out.write(std::string_view(buffer.data(), got));
        done += got;
        if (got < want) {
            break;
        }
    }
}

// An entry that owns its display, for a tally kept across blocks.
struct HeldEntry {
    std::string display;
    std::int64_t count1 = 0;
    std::int64_t count2 = 0;
};

// The entries of a partition that cutting cannot shrink (a key repeated
// many times): its records a block at a time, each block tallied by the
// engine and merged into the entries so far, which hold each key once. In
// folded order, with the display first met, List 1 before List 2.
std::vector<HeldEntry> streamedTally(const TemporaryFolder& folder, const Part& part, std::size_t blockSize,
                                     const HashKey& key) {
    std::vector<HeldEntry> entries;
    LineList lists[2];
    std::size_t held = 0;
    const auto absorb = [&] {
        std::vector<HeldEntry> merged;
        merged.reserve(entries.size());
        auto before = entries.begin();
        const auto keepBefore = [&] { merged.push_back(std::move(*before++)); };
        for (const TallyEntry& entry : sortedTally(lists[0], lists[1], key)) {
            while (before != entries.end() && lessNoCase(before->display, entry.display)) {
                keepBefore();
            }
            if (before != entries.end() && equalNoCase(before->display, entry.display)) {
                // The earlier display stands unless only List 2 had it.
                if (before->count1 == 0 && entry.count1 > 0) {
                    before->display.assign(entry.display);
                }
                before->count1 += entry.count1;
                before->count2 += entry.count2;
                if (before->count1 > INT32_MAX || before->count2 > INT32_MAX) {
                    throw LimitError();
                }
                keepBefore();
            } else {
                merged.push_back(HeldEntry{std::string(entry.display), entry.count1, entry.count2});
            }
        }
        while (before != entries.end()) {
            keepBefore();
        }
        entries = std::move(merged);
        lists[0] = LineList();
        lists[1] = LineList();
        held = 0;
    };
    forEachRecord(folder, part, blockSize, [&](ListOf list, std::string_view line) {
        lists[list == ListOf::list1 ? 0 : 1].push_back(line);
        held += line.size();
        if (held >= blockSize) {
            absorb();
        }
    });
    absorb();
    return entries;
}

class OutOfCore {
public:
    explicit OutOfCore(const OutOfCoreRun& run)
        : run_(run),
          folder_(run.temporaryDirectory),
          workers_(workersFor(run)),
          partBudget_(std::max(run.budget / workers_, minPartBudget)),
          freeFiles_(std::max(openFilesAllowed(), filesSpared) - filesSpared),
          maxPartitions_(static_cast<unsigned>(std::clamp<std::size_t>(freeFiles_, 2, maxPartitions))),
          sample_(std::max<std::uint64_t>(run.budget / 16, minPartBudget)),
          progress_(run.showProgress ? stderr : nullptr) {}

    // Everything but the output, which may then not run out of memory: what
    // it needs is held already.
    void prepare() {
        std::vector<Part> parts = split();
        std::vector<Part> ready;
        while (!parts.empty()) {
            std::vector<Part> tooLarge;
            for (Part& part : parts) {
                if (part.records == 0) {
                    folder_.remove(part.name);
                } else if (needOf(part.bytes, part.records) > partBudget_ && part.depth < maxDepth &&
                           part.records > 1) {
                    tooLarge.push_back(std::move(part));
                } else {
                    ready.push_back(std::move(part));
                }
            }
            parts = cutAgain(tooLarge);
        }
        const std::uint64_t runBytes = tallyParts(ready);
        merge(ready.size(), runBytes);
        copyBuffer_.assign(static_cast<std::size_t>(std::clamp<std::uint64_t>(run_.budget / 4, 1 << 16, readBlock)),
                           '\0');
    }

    // The document with -d, then the groups: the run's only output, after a
    // check that the document is as it was read.
    void writeOutput(OutputFile& out) {
        const std::string_view lineEnd = lineEndText(run_.form.lineEnd);
        out.useLineEnd(lineEnd);
        std::array<std::uint64_t, 3> lines{};
        for (std::size_t range = 0; range < ranges_; ++range) {
            for (const Group group : allGroups) {
                lines[group] += groupLines_[range][group];
            }
        }
        const OpenInput& document = *run_.inputs[0];
        if (run_.withInput && stampOf(document.stream.get()) != document.stamp) {
            throw ToolError(document.quoted + " changed while it was being read");
        }
        // The output may go to the same terminal: the line goes first.
        progress_.finish();
        if (run_.withInput) {
            copyFile(out, document.stream.get(), document.quoted, copyBuffer_, document.size);
        }
        for (const Group group : allGroups) {
            if (run_.form.format == OutputFormat::report) {
                out.appendText(formatGroupHeader(group, lines[group], lineEnd));
            }
            for (std::size_t range = 0; range < ranges_ && run_.form.sections[group]; ++range) {
                const OpenStream file = folder_.openToRead(groupFile(range, group));
                copyFile(out, file.get(), "a temporary file", copyBuffer_);
                folder_.remove(groupFile(range, group));
            }
        }
        out.flush();
    }

private:
    // A worker costs its stack and buffers beside its share of the budget:
    // a small budget takes fewer of them.
    static unsigned workersFor(const OutOfCoreRun& run) noexcept {
        const std::uint64_t affordable = std::max<std::uint64_t>(run.budget / minWorkerBudget, 1);
        return static_cast<unsigned>(
            std::min<std::uint64_t>(usefulWorkers(static_cast<std::size_t>(run.bytes), run.form.workers), affordable));
    }

    [[nodiscard]] unsigned partitionsFor(std::uint64_t need) const noexcept {
        const std::uint64_t count = need / partBudget_ + 1;
        return static_cast<unsigned>(std::clamp<std::uint64_t>(count, 1, maxPartitions_));
    }

    // A worker holds a piece's bytes, its records and their index at once.
    [[nodiscard]] std::uint64_t pieceSize() const noexcept {
        return std::clamp<std::uint64_t>(run_.budget / (16 * std::uint64_t{workers_}), std::uint64_t{64} << 10,
                                         std::uint64_t{8} << 20);
    }

    [[nodiscard]] std::size_t writeBuffer() const noexcept {
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(partBudget_ / 16, 4096, std::uint64_t{1} << 20));
    }

    std::vector<Part> split() {
        progress_.begin("splitting", run_.bytes);
        // Lines of about 8 bytes at the least: few partitions too many cost
        // little, one too few costs a second cut.
        PartitionWriter writer(folder_, "p", partitionsFor(needOf(run_.bytes, run_.bytes / 8)), run_.key, run_.budget);
        splitInPieces(run_.inputs, lineBreaksOf(run_.form.lineEnd), pieceSize(), workers_, writer, sample_, progress_);
        std::vector<Part> parts = writer.finish(0);
        // More ranges than workers, so that an uneven one holds up no one.
        splitters_ = sample_.splitters(workers_ > 1 ? 4 * std::size_t{workers_} : 1);
        return parts;
    }

    // Partitions past the budget cut again on the workers, each with a fresh
    // key and read a block at a time; a piece that the cut cannot shrink (a
    // single key repeated) is compared as it is. The pieces' files stay
    // within the open files of the first cut.
    std::vector<Part> cutAgain(const std::vector<Part>& parts) {
        std::vector<Part> pieces;
        std::mutex piecesGuard;
        const auto workers = static_cast<unsigned>(std::clamp<std::size_t>(parts.size(), 1, workers_));
        const unsigned mostPieces = std::max(maxPartitions_ / workers, 2U);
        runEach(workers, parts.size(), [&](std::size_t at) {
            const Part& part = parts[at];
            PartitionWriter writer(folder_, part.name,
                                   std::min(partitionsFor(needOf(part.bytes, part.records)) + 1, mostPieces),
                                   randomHashKey(), run_.budget / workers);
            forEachRecord(folder_, part, writeBuffer(),
                          [&](ListOf list, std::string_view line) { writer.add(list, line); });
            std::vector<Part> cut = writer.finish(part.depth + 1);
            folder_.remove(part.name);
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

    // Each partition tallied and sorted by the engine, on the workers, into
    // a run file: counts, length and bytes of each entry; and where in it
    // each merge range begins.
    std::uint64_t tallyParts(const std::vector<Part>& parts) {
        std::uint64_t total = 0;
        for (const Part& part : parts) {
            total += part.bytes;
        }
        progress_.begin("sorting", total);
        rangeStarts_.assign(parts.size(), std::vector<std::uint64_t>(splitters_.size() + 2, 0));
        std::atomic<std::uint64_t> runBytes{0};
        runEach(workers_, parts.size(), [&](std::size_t at) {
            TemporaryWriter run(folder_, runFile(at), writeBuffer());
            std::vector<std::uint64_t>& starts = rangeStarts_[at];
            std::size_t range = 0;
            const auto onEntry = [&](const TallyEntry& entry) {
                while (range < splitters_.size() && !lessNoCase(entry.display, splitters_[range])) {
                    starts[++range] = run.bytes();
                }
                appendRunEntry(run.buffer(), entry);
                run.recordDone();
            };
            if (needOf(parts[at].bytes, parts[at].records) > partBudget_) {
                for (const HeldEntry& entry : streamedTally(folder_, parts[at], writeBuffer(), run_.key)) {
                    onEntry(TallyEntry{entry.display, static_cast<std::int32_t>(entry.count1),
                                       static_cast<std::int32_t>(entry.count2)});
                }
            } else {
                const LoadedPart loaded = load(folder_, parts[at]);
                for (const TallyEntry& entry : sortedTally(loaded.list1, loaded.list2, run_.key)) {
                    onEntry(entry);
                }
            }
            while (range <= splitters_.size()) {
                starts[++range] = run.bytes();
            }
            run.close();
            runBytes += run.bytes();
            folder_.remove(parts[at].name);
            progress_.advance(parts[at].bytes);
        });
        return runBytes;
    }

    // The runs merged range by range on the workers: each range's entries
    // go, in folded order, to that range's three group files.
    void merge(std::size_t runs, std::uint64_t runBytes) {
        progress_.begin("merging", runBytes);
        ranges_ = splitters_.size() + 1;
        const auto workers = static_cast<unsigned>(std::min<std::size_t>(workers_, ranges_));
        // Each worker keeps its range's three group files open beside the runs.
        const std::size_t groupFiles = 3 * std::size_t{workers};
        runs = mergeInPasses(runs, std::max<std::size_t>(freeFiles_ > groupFiles ? freeFiles_ - groupFiles : 0, 2));
        std::vector<OpenStream> files = openRuns(0, runs);
        groupLines_.assign(ranges_, {});
        const std::size_t chunk = readerChunk(runs * workers);
        runEach(workers, ranges_, [&](std::size_t range) {
            std::vector<RunReader> readers = readersOf(files, 0, range, chunk);
            mergeRange(range, readers);
        });
        for (std::size_t at = 0; at < runs; ++at) {
            files[at].reset();
            folder_.remove(runFile(at));
        }
    }

    static std::string runFile(std::size_t at) { return "r." + std::to_string(at); }

    // The readers' buffers share a quarter of the budget.
    [[nodiscard]] std::size_t readerChunk(std::size_t readers) const noexcept {
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(
            run_.budget / (4 * std::max<std::uint64_t>(readers, 1)), 4096, std::uint64_t{1} << 20));
    }

    std::vector<OpenStream> openRuns(std::size_t first, std::size_t end) {
        std::vector<OpenStream> files;
        files.reserve(end - first);
        for (std::size_t at = first; at < end; ++at) {
            files.push_back(folder_.openToRead(runFile(at)));
        }
        return files;
    }

    // Readers of one range of the runs first, first + 1, ... in `files`.
    std::vector<RunReader> readersOf(const std::vector<OpenStream>& files, std::size_t first, std::size_t range,
                                     std::size_t chunk) {
        std::vector<RunReader> readers(files.size());
        for (std::size_t at = 0; at < files.size(); ++at) {
            readers[at].file = files[at].get();
            readers[at].offset = rangeStarts_[first + at][range];
            readers[at].end = rangeStarts_[first + at][range + 1];
            readers[at].chunk = chunk;
            readers[at].progress = &progress_;
        }
        return readers;
    }

    // More runs than files that may be open at once are merged a batch at a
    // time, range by range, into longer runs of the same form, until `most`
    // remain. Returns how many there are.
    std::size_t mergeInPasses(std::size_t runs, std::size_t most) {
        // A batch's runs and the run they make are open at once.
        const std::size_t batch = std::max<std::size_t>(most, 3) - 1;
        while (runs > most) {
            std::vector<std::vector<std::uint64_t>> starts;
            for (std::size_t first = 0; first < runs; first += batch) {
                const std::size_t end = std::min(first + batch, runs);
                const std::vector<OpenStream> files = openRuns(first, end);
                TemporaryWriter merged(folder_, "m." + std::to_string(starts.size()), writeBuffer());
                std::vector<std::uint64_t> mergedStarts(ranges_ + 1, 0);
                for (std::size_t range = 0; range < ranges_; ++range) {
                    mergedStarts[range] = merged.bytes();
                    std::vector<RunReader> readers = readersOf(files, first, range, readerChunk(files.size()));
                    mergeEntries(readers, [&](const TallyEntry& entry) {
                        appendRunEntry(merged.buffer(), entry);
                        merged.recordDone();
                    });
                }
                mergedStarts[ranges_] = merged.bytes();
                merged.close();
                starts.push_back(std::move(mergedStarts));
                for (std::size_t at = first; at < end; ++at) {
                    folder_.remove(runFile(at));
                }
            }
            for (std::size_t at = 0; at < starts.size(); ++at) {
                folder_.rename("m." + std::to_string(at), runFile(at));
            }
            runs = starts.size();
            rangeStarts_ = std::move(starts);
        }
        return runs;
    }

    // The readers' entries in folded order, each passed to onEntry.
    template <typename OnEntry>
    static void mergeEntries(std::vector<RunReader>& readers, const OnEntry& onEntry) {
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

    void mergeRange(std::size_t range, std::vector<RunReader>& readers) {
        std::vector<TemporaryWriter> groups;
        groups.reserve(allGroups.size());
        for (const Group group : allGroups) {
            groups.emplace_back(folder_, groupFile(range, group), writeBuffer());
        }
        const std::string_view lineEnd = lineEndText(run_.form.lineEnd);
        const LineForm form = lineFormOf(run_.form.format);
        mergeEntries(readers, [&](const TallyEntry& entry) {
            const Group group = groupOf(entry);
            if (run_.form.sections[group]) {
                std::string& out = groups[group].buffer();
                appendEntryLine(out, form, group, entry);
                out.append(lineEnd);
                groups[group].recordDone();
            }
        });
        for (const Group group : allGroups) {
            groupLines_[range][group] = groups[group].records();
            groups[group].close();
        }
    }

    static std::string groupFile(std::size_t range, Group group) {
        return "g." + std::to_string(range) + "." + std::to_string(group);
    }

    const OutOfCoreRun& run_;
    TemporaryFolder folder_;
    unsigned workers_;
    std::uint64_t partBudget_;
    std::size_t freeFiles_;   // files the run may open beside those spared
    unsigned maxPartitions_;  // partition files open at once
    KeySample sample_;
    std::vector<std::string> splitters_;                   // the merge ranges' first keys
    std::vector<std::vector<std::uint64_t>> rangeStarts_;  // by run: each range's offset, then the end
    std::size_t ranges_ = 1;
    std::vector<std::array<std::uint64_t, 3>> groupLines_;  // by range and group
    ProgressLine progress_;
    std::string copyBuffer_;  // the output's, held before it begins
};

}  // namespace

std::uint64_t bytesInMemory(std::uint64_t budget, std::string_view sample) noexcept {
    const std::uint64_t lineLength = std::max<std::uint64_t>(sample.size() / countLines(sample), 1);
    // needOf(bytes, bytes / lineLength + 1) <= budget, without overflow.
    if (budget <= bytesPerLine) {
        return 0;
    }
    return (budget - bytesPerLine) / (2 * lineLength + bytesPerLine) * lineLength;
}

void writeOutOfCore(OutputFile& out, const OutOfCoreRun& run) {
    OutOfCoreRun attempt = run;
    // A try that fails gives its memory and files back before the next; none
    // is made once the output has begun.
    const std::unique_ptr<OutOfCore> done = withFewerWorkersOnFailure(
        run.form.workers,
        [&](unsigned workers) {
            attempt.form.workers = workers;
            auto large = std::make_unique<OutOfCore>(attempt);
            large->prepare();
            return large;
        },
        retryWithFewerWorkers());
    done->writeOutput(out);
}

}  // namespace pairsift::cli
