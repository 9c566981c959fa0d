// Out of core: the lines of List 1 and List 2 cut by their keyed hash into
// partition files, in document order within each; each partition tallied
// and sorted in memory by the engine into a run of entries; the runs merged
// in folded order into the three groups' lines; then the output written.
// Equal keys always share a partition, so no entry spans two runs.
#include "out_of_core.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>
#include <queue>
#include <thread>
#include <utility>

#include "fewer_workers.hpp"
#include "input_file.hpp"
#include "pairsift/block_cut.hpp"
#include "pairsift/case_folding.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/parallel_comparison.hpp"
#include "pairsift/report_layout.hpp"
#include "pairsift/worker_tasks.hpp"
#include "positional_read.hpp"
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
    // Whole records formatted elsewhere, written straight to the file.
    void appendRecords(std::string_view records, std::uint64_t count) {
        flush();
        if (!records.empty() && std::fwrite(records.data(), 1, records.size(), file_) != records.size()) {
            folder_->fail("write");
        }
        bytes_ += records.size();
        records_ += count;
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

// Keys picked by their hash, the same keys wherever they occur, so that the
// sample spreads as the distinct keys do; thinned by half whenever it holds
// too many keys or bytes.
class KeySample {
public:
    explicit KeySample(std::uint64_t maxBytes) : maxBytes_(maxBytes) {}

    void offer(std::uint64_t hash, std::string_view line) {
        if (((hash >> 32) & mask_) != 0) {
            return;
        }
        keys_.emplace_back(hash, line);
        bytes_ += line.size();
        if (keys_.size() >= maxKeys || bytes_ > maxBytes_) {
            mask_ = mask_ * 2 + 1;
            thin();
        }
    }

    [[nodiscard]] std::uint64_t maxBytes() const noexcept { return maxBytes_; }

    // Another sample's keys, taken as thinly as the thinner of the two.
    void absorb(KeySample&& other) {
        mask_ = std::max(mask_, other.mask_);
        keys_.insert(keys_.end(), std::make_move_iterator(other.keys_.begin()),
                     std::make_move_iterator(other.keys_.end()));
        thin();
    }

    // Up to `count` - 1 distinct keys that cut the sampled keys, sorted in
    // folded order, into `count` ranges of about the same number of keys.
    [[nodiscard]] std::vector<std::string> splitters(std::size_t count) {
        std::vector<std::string_view> sorted;
        for (const auto& key : keys_) {
            sorted.push_back(key.second);
        }
        std::sort(sorted.begin(), sorted.end(), lessNoCase);
        sorted.erase(std::unique(sorted.begin(), sorted.end(), equalNoCase), sorted.end());
        std::vector<std::string> cuts;
        for (std::size_t range = 1; range < count && !sorted.empty(); ++range) {
            std::string_view cut = sorted[sorted.size() * range / count];
            if (cuts.empty() || lessNoCase(cuts.back(), cut)) {
                cuts.emplace_back(cut);
            }
        }
        return cuts;
    }

private:
    // Drops the keys the mask no longer picks, and halves the sample again
    // while it is too large.
    void thin() {
        for (;;) {
            std::erase_if(keys_, [&](const auto& key) { return ((key.first >> 32) & mask_) != 0; });
            bytes_ = 0;
            for (const auto& key : keys_) {
                bytes_ += key.second.size();
            }
            if (keys_.size() < maxKeys && bytes_ <= maxBytes_) {
                return;
            }
            mask_ = mask_ * 2 + 1;
        }
    }

    static constexpr std::size_t maxKeys = std::size_t{1} << 16;
    std::uint64_t maxBytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t mask_ = 1023;
    std::vector<std::pair<std::uint64_t, std::string>> keys_;
};

void appendRecord(std::string& out, ListOf list, std::string_view line) {
    out.push_back(list == ListOf::list1 ? '1' : '2');
    appendNumber(out, line.size());
    out.append(line);
}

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

    [[nodiscard]] std::size_t partOf(std::uint64_t hash) const noexcept {
        return static_cast<std::size_t>(((hash & 0xFFFFFFFFU) * count_) >> 32);
    }
    [[nodiscard]] const HashKey& key() const noexcept { return key_; }
    [[nodiscard]] unsigned count() const noexcept { return static_cast<unsigned>(count_); }

    void add(ListOf list, std::string_view line) {
        const std::uint64_t hash = hashOfKey(line, key_);
        TemporaryWriter& writer = writers_[partOf(hash)];
        appendRecord(writer.buffer(), list, line);
        writer.recordDone();
    }

    // A partition's records of one piece of the input, in document order
    // after those of the pieces before. One thread at a time per partition.
    void appendTo(std::size_t part, std::string& records, std::uint64_t& count) {
        writers_[part].appendRecords(records, count);
        records.clear();
        count = 0;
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

// The input cut into pieces that the workers split at once. Each worker
// finds the lines that start in its piece, learns from the pieces before
// where the document's cut stands at its start, formats its records, and
// hands them to the partition files in the pieces' order, so that each
// partition keeps document order.
class PieceSplit {
public:
    PieceSplit(const std::vector<std::string>& files, LineBreaks breaks, std::uint64_t pieceSize,
               PartitionWriter& writer, ProgressLine& progress)
        : breaks_(breaks), writer_(writer), progress_(progress), twoFiles_(files.size() == 2) {
        for (std::size_t file = 0; file < files.size(); ++file) {
            names_.push_back(shellQuoted(files[file]));
            streams_.push_back(openToRead(files[file], names_.back()));
            std::error_code error;
            const std::uint64_t size = std::filesystem::file_size(files[file], error);
            for (std::uint64_t begin = 0; begin < size; begin += pieceSize) {
                pieces_.push_back(Piece{file, begin, std::min(size, begin + pieceSize)});
            }
        }
        places_.assign(pieces_.size() + 1, BlockCut::Place::beforeList1);
        turns_ = std::make_unique<std::atomic<std::size_t>[]>(writer.count());
        moves_.assign(pieces_.size(), {});
        moved_.assign(pieces_.size(), false);
    }

    void run(unsigned workers, KeySample& sample) {
        std::vector<KeySample> samples(workers, KeySample(sample.maxBytes() / workers));
        std::atomic<std::size_t> nextPiece{0};
        runTasks(workers, [&](unsigned worker) {
            try {
                Work work(writer_.count());
                for (std::size_t at = nextPiece++; at < pieces_.size(); at = nextPiece++) {
                    splitPiece(at, work, samples[worker]);
                }
            } catch (const Aborted&) {
                // Another worker failed; its failure is the one reported.
            } catch (...) {
                const std::lock_guard<std::mutex> lock(guard_);
                failed_ = true;
                changed_.notify_all();
                throw;
            }
        });
        for (KeySample& part : samples) {
            sample.absorb(std::move(part));
        }
    }

private:
    struct Piece {
        std::size_t file;
        std::uint64_t begin;
        std::uint64_t end;
    };
    // A piece's bytes, from the byte before it to past its last line's end.
    struct PieceBytes {
        std::string bytes;
        std::uint64_t from = 0;
        bool atEnd = false;  // the file ends within them
    };
    // A worker's buffers, kept from piece to piece.
    struct Work {
        explicit Work(unsigned parts) : records(parts), counts(parts, 0) {}
        PieceBytes piece;
        std::vector<std::string> records;
        std::vector<std::uint64_t> counts;
    };
    struct Aborted {};

    void read(const Piece& piece, PieceBytes& read) {
        read.from = piece.begin > 0 ? piece.begin - 1 : 0;
        const auto want = static_cast<std::size_t>(piece.end - read.from) + 4096;
        read.bytes.resize(want);
        read.bytes.resize(readAt(streams_[piece.file].get(), read.bytes.data(), want, read.from, names_[piece.file]));
        read.atEnd = read.bytes.size() < want;
    }

    // Calls onLine(line) for each line that starts in the piece, until it
    // returns false, reading on past the piece's end to finish the last.
    template <typename OnLine>
    void forEachLineOf(const Piece& piece, PieceBytes& read, const OnLine& onLine) {
        std::string_view text = read.bytes;
        std::size_t at = static_cast<std::size_t>(piece.begin - read.from);
        if (piece.begin == 0) {
            at = text.size() - withoutByteOrderMark(text).size();
        } else if (!isLineStart(text, at, breaks_)) {
            at = nextLineStart(text, at, breaks_);
        }
        const auto end = static_cast<std::size_t>(piece.end - read.from);
        while (at < end && at < text.size()) {
            const std::size_t next = nextLineStart(text, at, breaks_);
            const char last = text[next - 1];
            const bool ended = breaks_ == LineBreaks::nul ? last == '\0' : last == '\n';
            if (next == text.size() && !read.atEnd && !ended) {
                // The line goes on past what was read: read as much again.
                const std::size_t old = read.bytes.size();
                read.bytes.resize(old * 2);
                const std::size_t got = readAt(streams_[piece.file].get(), read.bytes.data() + old, old,
                                               read.from + old, names_[piece.file]);
                read.bytes.resize(old + got);
                read.atEnd = got < old;
                text = read.bytes;
                continue;
            }
            if (!onLine(text.substr(at, next - at))) {
                return;
            }
            at = next;
        }
    }

    // Where the cut stands at the piece's start, once the pieces before have
    // said how they move it.
    BlockCut::Place placeAtStart(std::size_t at, PieceBytes& bytes) {
        if (twoFiles_) {
            return BlockCut::Place::inList1;
        }
        std::array<BlockCut, BlockCut::placeCount> cuts;
        for (std::size_t place = 0; place < cuts.size(); ++place) {
            cuts[place] = BlockCut(static_cast<BlockCut::Place>(place));
        }
        int previous = -1;
        forEachLineOf(pieces_[at], bytes, [&](std::string_view line) {
            const int blank = trimmedLength(line) == 0 ? 1 : 0;
            // A run of lines moves the cut as one line does.
            if (blank != previous) {
                for (BlockCut& cut : cuts) {
                    cut.step(blank == 1);
                }
                previous = blank;
            }
            return true;
        });
        std::unique_lock<std::mutex> lock(guard_);
        for (std::size_t place = 0; place < cuts.size(); ++place) {
            moves_[at][place] = cuts[place].place();
        }
        moved_[at] = true;
        while (known_ < pieces_.size() && moved_[known_]) {
            places_[known_ + 1] = moves_[known_][static_cast<std::size_t>(places_[known_])];
            ++known_;
        }
        changed_.notify_all();
        changed_.wait(lock, [&] { return failed_.load() || known_ >= at; });
        if (failed_.load()) {
            throw Aborted{};
        }
        return places_[at];
    }

    void splitPiece(std::size_t at, Work& work, KeySample& sample) {
        const Piece& piece = pieces_[at];
        read(piece, work.piece);
        const BlockCut::Place start = placeAtStart(at, work.piece);
        const ListOf fileList = piece.file == 0 ? ListOf::list1 : ListOf::list2;
        if (start != BlockCut::Place::pastEnd) {
            BlockCut cut(start);
            forEachLineOf(piece, work.piece, [&](std::string_view line) {
                const std::string_view text = line.substr(0, trimmedLength(line));
                const ListOf list = twoFiles_ ? (text.empty() ? ListOf::none : fileList) : cut.step(text.empty());
                if (list != ListOf::none) {
                    const std::uint64_t hash = hashOfKey(text, writer_.key());
                    const std::size_t part = writer_.partOf(hash);
                    appendRecord(work.records[part], list, text);
                    ++work.counts[part];
                    sample.offer(hash, text);
                }
                return cut.place() != BlockCut::Place::pastEnd;
            });
        }
        // Each partition file takes the piece's records once the piece
        // before has given it its own; files that are ready go first.
        std::vector<std::size_t> waiting(work.records.size());
        std::iota(waiting.begin(), waiting.end(), std::size_t{0});
        while (!waiting.empty()) {
            std::size_t left = 0;
            for (const std::size_t part : waiting) {
                if (turns_[part].load(std::memory_order_acquire) != at) {
                    waiting[left++] = part;
                    continue;
                }
                writer_.appendTo(part, work.records[part], work.counts[part]);
                turns_[part].store(at + 1, std::memory_order_release);
            }
            waiting.resize(left);
            if (left > 0) {
                if (failed_.load()) {
                    throw Aborted{};
                }
                std::this_thread::yield();
            }
        }
        progress_.advance(piece.end - piece.begin);
    }

    LineBreaks breaks_;
    PartitionWriter& writer_;
    ProgressLine& progress_;
    bool twoFiles_;
    std::vector<std::string> names_;
    std::vector<OpenStream> streams_;
    std::vector<Piece> pieces_;

    std::mutex guard_;
    std::condition_variable changed_;
    std::vector<std::array<BlockCut::Place, BlockCut::placeCount>> moves_;  // by piece: start place to end place
    std::vector<bool> moved_;
    std::vector<BlockCut::Place> places_;  // by piece: where it starts, known up to known_
    std::size_t known_ = 0;
    std::unique_ptr<std::atomic<std::size_t>[]> turns_;  // by partition: the piece whose records go next
    std::atomic<bool> failed_{false};
};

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
          sample_(std::max<std::uint64_t>(run.budget / 16, minPartBudget)),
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
        PieceSplit(run_.files, lineBreaksOf(run_.form.lineEnd), pieceSize(), writer, progress_).run(workers_, sample_);
        std::vector<Part> parts = writer.finish(0);
        // More ranges than workers, so that an uneven one holds up no one.
        splitters_ = sample_.splitters(workers_ > 1 ? 4 * std::size_t{workers_} : 1);
        return parts;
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
        std::atomic<std::size_t> nextPart{0};
        std::atomic<std::uint64_t> runBytes{0};
        const auto workers = static_cast<unsigned>(std::min<std::size_t>(workers_, parts.size()));
        runTasks(std::max(workers, 1U), [&](unsigned) {
            for (std::size_t at = nextPart++; at < parts.size(); at = nextPart++) {
                TemporaryWriter run(folder_, "r." + std::to_string(at), writeBuffer());
                std::vector<std::uint64_t>& starts = rangeStarts_[at];
                std::size_t range = 0;
                {
                    const LoadedPart loaded = load(folder_, parts[at]);
                    for (const TallyEntry& entry : sortedTally(loaded.list1, loaded.list2, run_.key)) {
                        while (range < splitters_.size() && !lessNoCase(entry.display, splitters_[range])) {
                            starts[++range] = run.bytes();
                        }
                        std::string& out = run.buffer();
                        out.append(reinterpret_cast<const char*>(&entry.count1), 4);
                        out.append(reinterpret_cast<const char*>(&entry.count2), 4);
                        appendNumber(out, entry.display.size());
                        out.append(entry.display);
                        run.recordDone();
                    }
                }
                while (range <= splitters_.size()) {
                    starts[++range] = run.bytes();
                }
                run.close();
                runBytes += run.bytes();
                folder_.remove(parts[at].name);
                progress_.advance(parts[at].bytes);
            }
        });
        return runBytes;
    }

    // The runs merged range by range on the workers: each range's entries
    // go, in folded order, to that range's three group files.
    void merge(std::size_t runs, std::uint64_t runBytes) {
        progress_.begin("merging", runBytes);
        std::vector<OpenStream> files;
        for (std::size_t at = 0; at < runs; ++at) {
            files.emplace_back(std::fopen(folder_.pathOf("r." + std::to_string(at)).string().c_str(), "rb"));
            if (!files.back()) {
                folder_.fail("read");
            }
        }
        ranges_ = splitters_.size() + 1;
        groupLines_.assign(ranges_, {});
        groupBytes_.assign(ranges_, {});
        // The readers' buffers share a quarter of the budget.
        const auto workers = static_cast<unsigned>(std::min<std::size_t>(workers_, ranges_));
        const auto chunk = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            run_.budget / (4 * std::max<std::uint64_t>(runs * workers, 1)), 4096, std::uint64_t{1} << 20));
        std::atomic<std::size_t> nextRange{0};
        runTasks(workers, [&](unsigned) {
            for (std::size_t range = nextRange++; range < ranges_; range = nextRange++) {
                std::vector<RunReader> readers(runs);
                for (std::size_t at = 0; at < runs; ++at) {
                    readers[at].file = files[at].get();
                    readers[at].offset = rangeStarts_[at][range];
                    readers[at].end = rangeStarts_[at][range + 1];
                    readers[at].chunk = chunk;
                    readers[at].progress = &progress_;
                }
                mergeRange(range, readers);
            }
        });
        for (std::size_t at = 0; at < runs; ++at) {
            files[at].reset();
            folder_.remove("r." + std::to_string(at));
        }
    }

    void mergeRange(std::size_t range, std::vector<RunReader>& readers) {
        const auto later = [&](std::size_t a, std::size_t b) {
            return lessNoCase(readers[b].entry.display, readers[a].entry.display);
        };
        std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heads(later);
        for (std::size_t at = 0; at < readers.size(); ++at) {
            if (readers[at].next()) {
                heads.push(at);
            }
        }
        std::vector<TemporaryWriter> groups;
        for (const Group group : allGroups) {
            groups.emplace_back(folder_, groupFile(range, group), writeBuffer());
        }
        const std::string_view lineEnd = lineEndText(run_.form.lineEnd);
        const LineForm form = lineFormOf(run_.form.format);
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
        for (const Group group : allGroups) {
            groupLines_[range][group] = groups[group].records();
            groupBytes_[range][group] = groups[group].bytes();
            groups[group].close();
        }
    }

    static std::string groupFile(std::size_t range, Group group) {
        return "g." + std::to_string(range) + "." + std::to_string(group);
    }

    void writeOutput(OutputFile& out) {
        const std::string_view lineEnd = lineEndText(run_.form.lineEnd);
        out.useLineEnd(lineEnd);
        std::array<std::uint64_t, 3> lines{};
        std::uint64_t total = run_.withInput ? run_.bytes : 0;
        for (std::size_t range = 0; range < ranges_; ++range) {
            for (const Group group : allGroups) {
                lines[group] += groupLines_[range][group];
                total += groupBytes_[range][group];
            }
        }
        progress_.begin("writing", total);
        if (run_.withInput) {
            copyFile(out, run_.files[0], shellQuoted(run_.files[0]), progress_);
        }
        for (const Group group : allGroups) {
            if (run_.form.format == OutputFormat::report) {
                out.appendText(formatGroupHeader(group, lines[group], lineEnd));
            }
            for (std::size_t range = 0; range < ranges_ && run_.form.sections[group]; ++range) {
                copyFile(out, folder_.pathOf(groupFile(range, group)), "a temporary file", progress_);
                folder_.remove(groupFile(range, group));
            }
        }
        out.flush();
    }

    const OutOfCoreRun& run_;
    TemporaryFolder folder_;
    unsigned workers_;
    std::uint64_t partBudget_;
    KeySample sample_;
    std::vector<std::string> splitters_;                   // the merge ranges' first keys
    std::vector<std::vector<std::uint64_t>> rangeStarts_;  // by run: each range's offset, then the end
    std::size_t ranges_ = 1;
    std::vector<std::array<std::uint64_t, 3>> groupLines_;  // by range and group
    std::vector<std::array<std::uint64_t, 3>> groupBytes_;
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
