// Out of core: the lines of List 1 and List 2 cut by their keyed hash into
// partition files, in document order within each; each partition tallied
// and sorted in memory by the engine into a run of entries; the runs merged
// in folded order into the three groups' lines; then the output written.
// Equal keys always share a partition, so no entry spans two runs.
#include "out_of_core.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <queue>
#include <utility>

#include "fewer_workers.hpp"
#include "input_file.hpp"
#include "pairsift/block_cut.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/parallel_comparison.hpp"
#include "pairsift/report_layout.hpp"
#include "pairsift/worker_tasks.hpp"
#include "progress_line.hpp"
#include "quoting.hpp"
#include "temporary_folder.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

constexpr std::size_t readBlock = std::size_t{1} << 22;
// A run's own bytes per line beside the text: its list, its tally and the
// sorted entries.
constexpr std::uint64_t bytesPerLine = 96;
// Open partition files at once; more are made by cutting a partition again.
constexpr unsigned maxPartitions = 512;
constexpr int maxDepth = 3;
constexpr std::uint64_t minWorkerBudget = std::uint64_t{8} << 20;
// A partition's budget at the least: a budget of a few bytes must not make
// files by the thousand.
constexpr std::uint64_t minPartBudget = std::uint64_t{16} << 10;

std::uint64_t needOf(std::uint64_t bytes, std::uint64_t lines) noexcept {
    return 2 * bytes + lines * bytesPerLine;
}

// Lengths in the temporary files: seven bits a byte, the last byte's top
// bit clear.
void appendNumber(std::string& out, std::uint64_t value) {
    do {
        const auto low = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        out.push_back(static_cast<char>(value != 0 ? (low | 0x80) : low));
    } while (value != 0);
}

std::uint64_t takeNumber(std::string_view text, std::size_t& at) noexcept {
    std::uint64_t value = 0;
    for (unsigned shift = 0; at < text.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        value |= std::uint64_t{byte & 0x7FU} << shift;
        if ((byte & 0x80U) == 0) {
            break;
        }
    }
    return value;
}

// Buffered writes to one temporary file.
class TemporaryWriter {
public:
    TemporaryWriter(TemporaryFolder& folder, std::string name, std::size_t bufferSize)
        : folder_(&folder), name_(std::move(name)), file_(folder.create(name_)), bufferSize_(bufferSize) {}
    TemporaryWriter(TemporaryWriter&& other) noexcept
        : folder_(other.folder_),
          name_(std::move(other.name_)),
          file_(std::exchange(other.file_, nullptr)),
          buffer_(std::move(other.buffer_)),
          bufferSize_(other.bufferSize_),
          bytes_(other.bytes_),
          records_(other.records_) {}
    TemporaryWriter(const TemporaryWriter&) = delete;
    TemporaryWriter& operator=(const TemporaryWriter&) = delete;
    TemporaryWriter& operator=(TemporaryWriter&&) = delete;
    ~TemporaryWriter() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    std::string& buffer() noexcept { return buffer_; }
    void recordDone() {
        ++records_;
        if (buffer_.size() >= bufferSize_) {
            flush();
        }
    }
    void close() {
        flush();
        const int closed = std::fclose(std::exchange(file_, nullptr));
        if (closed != 0) {
            folder_->fail("write");
        }
    }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] std::uint64_t bytes() const noexcept { return bytes_ + buffer_.size(); }
    [[nodiscard]] std::uint64_t records() const noexcept { return records_; }

private:
    void flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
            folder_->fail("write");
        }
        bytes_ += buffer_.size();
        buffer_.clear();
    }

    TemporaryFolder* folder_;
    std::string name_;
    std::FILE* file_;
    std::string buffer_;
    std::size_t bufferSize_;
    std::uint64_t bytes_ = 0;
    std::uint64_t records_ = 0;
};

// A partition file to compare, or to cut again when it proves too large.
struct Part {
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t records = 0;
    int depth = 0;
};

// Lines cut into partition files by hash: a record is the list's number,
// the length and the bytes.
class PartitionWriter {
public:
    PartitionWriter(TemporaryFolder& folder, const std::string& prefix, unsigned count, const HashKey& key,
                    std::uint64_t budget)
        : key_(key), count_(count) {
        const std::size_t bufferSize = static_cast<std::size_t>(
            std::clamp<std::uint64_t>(budget / (4 * std::uint64_t{count}), 4096, std::uint64_t{1} << 20));
        writers_.reserve(count);
        for (unsigned part = 0; part < count; ++part) {
            writers_.emplace_back(folder, prefix + "." + std::to_string(part), bufferSize);
        }
    }

    void add(ListOf list, std::string_view line) {
        const std::uint64_t hash = hashOfKey(line, key_);
        const auto part = static_cast<std::size_t>(((hash & 0xFFFFFFFFU) * count_) >> 32);
        TemporaryWriter& writer = writers_[part];
        std::string& out = writer.buffer();
        out.push_back(list == ListOf::list1 ? '1' : '2');
        appendNumber(out, line.size());
        out.append(line);
        writer.recordDone();
    }

    [[nodiscard]] std::vector<Part> finish(int depth) {
        std::vector<Part> parts;
        for (TemporaryWriter& writer : writers_) {
            writer.close();
            parts.push_back(Part{writer.name(), writer.bytes(), writer.records(), depth});
        }
        return parts;
    }

private:
    HashKey key_;
    std::uint64_t count_;
    std::vector<TemporaryWriter> writers_;
};

// The records of a partition file read back whole, as the engine's lists.
struct LoadedPart {
    Bytes bytes;
    LineList list1;
    LineList list2;
};

LoadedPart load(const TemporaryFolder& folder, const Part& part) {
    LoadedPart loaded;
    loaded.bytes = readFile(folder.pathOf(part.name).string());
    const std::string_view text = loaded.bytes;
    for (std::size_t at = 0; at < text.size();) {
        const char list = text[at++];
        const std::uint64_t length = takeNumber(text, at);
        const std::string_view line = text.substr(at, static_cast<std::size_t>(length));
        (list == '1' ? loaded.list1 : loaded.list2).push_back_borrowed(line);
        at += line.size();
    }
    return loaded;
}

// Calls onLine(line) for each line of the file, a leading byte-order mark
// left out, until it returns false. Lines are found as the in-memory reader
// finds them, a block at a time.
template <typename OnLine>
void forEachLine(const std::string& name, LineBreaks breaks, ProgressLine& progress, const OnLine& onLine) {
    const std::string quoted = shellQuoted(name);
    const OpenStream stream = openToRead(name, quoted);
    std::FILE* const file = stream.get();
    std::string buffer(readBlock, '\0');
    std::size_t filled = 0;
    std::size_t start = 0;
    bool atStart = true;
    bool atEnd = false;
    while (!atEnd) {
        if (start > 0) {
            std::memmove(buffer.data(), buffer.data() + start, filled - start);
            filled -= start;
            start = 0;
        }
        if (filled == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const std::size_t got = std::fread(buffer.data() + filled, 1, buffer.size() - filled, file);
        if (got == 0) {
            if (std::ferror(file) != 0) {
                throw ToolError("cannot read " + quoted + ": " + lastError());
            }
            atEnd = true;
        }
        filled += got;
        progress.advance(got);
        const std::string_view text(buffer.data(), filled);
        // Three bytes, or all there is, tell whether a byte-order mark leads.
        if (atStart && (filled >= 3 || atEnd)) {
            start = text.size() - withoutByteOrderMark(text).size();
            atStart = false;
        }
        while (!atStart && start < filled) {
            const std::size_t next = nextLineStart(text, start, breaks);
            // A CR at the end of what was read may yet be followed by its LF.
            const char last = text[next - 1];
            const bool ended = breaks == LineBreaks::nul ? last == '\0' : last == '\n';
            if (next == filled && !atEnd && !ended) {
                break;
            }
            if (!onLine(text.substr(start, next - start))) {
                return;
            }
            start = next;
        }
    }
}

// The runs of sorted entries merged in folded order: each entry's line goes
// to its group's file.
struct RunReader {
    OpenStream file;
    std::string buffer;
    std::size_t at = 0;
    std::string display;
    TallyEntry entry;
    std::size_t chunk = std::size_t{1} << 16;
    ProgressLine* progress = nullptr;

    bool fill(std::size_t want) {
        if (buffer.size() - at >= want) {
            return true;
        }
        buffer.erase(0, at);
        at = 0;
        const std::size_t old = buffer.size();
        const std::size_t room = std::max(want, chunk);
        buffer.resize(old + room);
        const std::size_t got = std::fread(buffer.data() + old, 1, room, file.get());
        buffer.resize(old + got);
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
        const std::uint64_t length = takeNumber(buffer, at);
        fill(static_cast<std::size_t>(length));
        display.assign(buffer, at, static_cast<std::size_t>(length));
        at += static_cast<std::size_t>(length);
        entry.display = display;
        return true;
    }
};

void copyFile(OutputFile& out, const std::filesystem::path& path, const std::string& quoted, ProgressLine& progress) {
    const OpenStream file = openToRead(path.string(), quoted);
    std::string buffer(readBlock, '\0');
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        out.write(std::string_view(buffer.data(), got));
        progress.advance(got);
    }
    if (std::ferror(file.get()) != 0) {
        throw ToolError("cannot read " + quoted + ": " + lastError());
    }
}

class OutOfCore {
public:
    explicit OutOfCore(const OutOfCoreRun& run)
        : run_(run),
          folder_(run.temporaryDirectory),
          workers_(workersFor(run)),
          partBudget_(std::max(run.budget / workers_, minPartBudget)),
          progress_(run.showProgress ? stderr : nullptr) {}

    void write(OutputFile& out) {
        std::vector<Part> parts = split();
        std::vector<Part> ready;
        while (!parts.empty()) {
            Part part = std::move(parts.back());
            parts.pop_back();
            if (part.records == 0) {
                folder_.remove(part.name);
            } else if (needOf(part.bytes, part.records) > partBudget_ && part.depth < maxDepth && part.records > 1) {
                cutAgain(part, parts);
            } else {
                ready.push_back(std::move(part));
            }
        }
        const std::uint64_t runBytes = tallyParts(ready);
        merge(ready.size(), runBytes);
        writeOutput(out);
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
        return static_cast<unsigned>(std::clamp<std::uint64_t>(count, 1, maxPartitions));
    }

    [[nodiscard]] std::size_t writeBuffer() const noexcept {
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(partBudget_ / 16, 4096, std::uint64_t{1} << 20));
    }

    std::vector<Part> split() {
        progress_.begin("splitting", run_.bytes);
        // Lines of about 8 bytes at the least: few partitions too many cost
        // little, one too few costs a second cut.
        PartitionWriter writer(folder_, "p", partitionsFor(needOf(run_.bytes, run_.bytes / 8)), run_.key, run_.budget);
        const LineBreaks breaks = lineBreaksOf(run_.form.lineEnd);
        if (run_.files.size() == 1) {
            BlockCut cut;
            forEachLine(run_.files[0], breaks, progress_, [&](std::string_view line) {
                const std::string_view text = line.substr(0, trimmedLength(line));
                const ListOf list = cut.step(text.empty());
                if (list != ListOf::none) {
                    writer.add(list, text);
                }
                return cut.place() != BlockCut::Place::pastEnd;
            });
        } else {
            for (std::size_t file = 0; file < 2; ++file) {
                const ListOf list = file == 0 ? ListOf::list1 : ListOf::list2;
                forEachLine(run_.files[file], breaks, progress_, [&](std::string_view line) {
                    const std::string_view text = line.substr(0, trimmedLength(line));
                    if (!text.empty()) {
                        writer.add(list, text);
                    }
                    return true;
                });
            }
        }
        return writer.finish(0);
    }

    // A partition past the budget cut again with a fresh key; one that the
    // cut cannot shrink (a single key repeated) is compared as it is.
    void cutAgain(const Part& part, std::vector<Part>& parts) {
        std::vector<Part> pieces;
        {
            const LoadedPart loaded = load(folder_, part);
            PartitionWriter writer(folder_, part.name, partitionsFor(needOf(part.bytes, part.records)) + 1,
                                   randomHashKey(), run_.budget);
            for (const std::string_view line : loaded.list1) {
                writer.add(ListOf::list1, line);
            }
            for (const std::string_view line : loaded.list2) {
                writer.add(ListOf::list2, line);
            }
            pieces = writer.finish(part.depth + 1);
        }
        folder_.remove(part.name);
        for (Part& piece : pieces) {
            if (piece.records == part.records) {
                piece.depth = maxDepth;
            }
            parts.push_back(std::move(piece));
        }
    }

    // Each partition tallied and sorted by the engine, on the workers, into
    // a run file: counts, length and bytes of each entry.
    std::uint64_t tallyParts(const std::vector<Part>& parts) {
        std::uint64_t total = 0;
        for (const Part& part : parts) {
            total += part.bytes;
        }
        progress_.begin("sorting", total);
        std::atomic<std::size_t> nextPart{0};
        std::atomic<std::uint64_t> runBytes{0};
        const auto workers = static_cast<unsigned>(std::min<std::size_t>(workers_, parts.size()));
        runTasks(std::max(workers, 1U), [&](unsigned) {
            for (std::size_t at = nextPart++; at < parts.size(); at = nextPart++) {
                TemporaryWriter run(folder_, "r." + std::to_string(at), writeBuffer());
                {
                    const LoadedPart loaded = load(folder_, parts[at]);
                    for (const TallyEntry& entry : sortedTally(loaded.list1, loaded.list2, run_.key)) {
                        std::string& out = run.buffer();
                        out.append(reinterpret_cast<const char*>(&entry.count1), 4);
                        out.append(reinterpret_cast<const char*>(&entry.count2), 4);
                        appendNumber(out, entry.display.size());
                        out.append(entry.display);
                        run.recordDone();
                    }
                }
                run.close();
                runBytes += run.bytes();
                folder_.remove(parts[at].name);
                progress_.advance(parts[at].bytes);
            }
        });
        return runBytes;
    }

    void merge(std::size_t runs, std::uint64_t runBytes) {
        progress_.begin("merging", runBytes);
        std::vector<RunReader> readers(runs);
        // The readers' buffers share a quarter of the budget.
        const auto chunk = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            run_.budget / (4 * std::max<std::uint64_t>(runs, 1)), 4096, std::uint64_t{1} << 20));
        for (RunReader& reader : readers) {
            reader.chunk = chunk;
            reader.progress = &progress_;
        }
        const auto later = [&](std::size_t a, std::size_t b) {
            return lessNoCase(readers[b].entry.display, readers[a].entry.display);
        };
        std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
        std::vector<TemporaryWriter> groups;
        for (std::size_t at = 0; at < runs; ++at) {
            readers[at].file.reset(std::fopen(folder_.pathOf("r." + std::to_string(at)).string().c_str(), "rb"));
            if (!readers[at].file) {
                folder_.fail("read");
            }
            if (readers[at].next()) {
                heads.push(at);
            }
        }
        for (std::size_t group = 0; group < 3; ++group) {
            groups.emplace_back(folder_, "g." + std::to_string(group), writeBuffer());
        }
        const std::string_view lineEnd = lineEndText(run_.form.lineEnd);
        const LineForm form = lineFormOf(run_.form.format);
        // The report has every section: no option chooses among them there.
        while (!heads.empty()) {
            const std::size_t at = heads.top();
            heads.pop();
            const TallyEntry& entry = readers[at].entry;
            const Group group = groupOf(entry);
            if (run_.form.sections[group]) {
                std::string& out = groups[group].buffer();
                appendEntryLine(out, form, group, entry);
                out.append(lineEnd);
                groups[group].recordDone();
            }
            if (readers[at].next()) {
                heads.push(at);
            }
        }
        for (std::size_t group = 0; group < 3; ++group) {
            groupLines_[group] = groups[group].records();
            groupBytes_[group] = groups[group].bytes();
            groups[group].close();
        }
    }

    void writeOutput(OutputFile& out) {
        const std::string_view lineEnd = lineEndText(run_.form.lineEnd);
        out.useLineEnd(lineEnd);
        progress_.begin("writing",
                        (run_.withInput ? run_.bytes : 0) + groupBytes_[0] + groupBytes_[1] + groupBytes_[2]);
        if (run_.withInput) {
            copyFile(out, run_.files[0], shellQuoted(run_.files[0]), progress_);
        }
        for (const Group group : allGroups) {
            if (run_.form.format == OutputFormat::report) {
                out.appendText(formatGroupHeader(group, groupLines_[group], lineEnd));
            }
            if (run_.form.sections[group]) {
                copyFile(out, folder_.pathOf("g." + std::to_string(group)), "a temporary file", progress_);
            }
        }
        out.flush();
    }

    const OutOfCoreRun& run_;
    TemporaryFolder folder_;
    unsigned workers_;
    std::uint64_t partBudget_;
    std::array<std::uint64_t, 3> groupLines_{};
    std::array<std::uint64_t, 3> groupBytes_{};
    ProgressLine progress_;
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
    withFewerWorkersOnFailure(
        run.form.workers,
        [&](unsigned workers) {
            attempt.form.workers = workers;
            OutOfCore(attempt).write(out);
            return true;
        },
        retryWithFewerWorkers());
}

}  // namespace pairsift::cli
