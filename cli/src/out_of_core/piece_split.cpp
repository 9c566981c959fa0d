// The workers split pieces of the input at once. Each finds the lines that
// start in its piece, learns from the pieces before where the document's
// cut stands at its start, formats its records, and hands them to each
// partition file once the piece before has, so that each partition keeps
// document order.
#include "out_of_core/piece_split.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>

#include "pairsift/worker_tasks.hpp"
#include "platform/positional_read.hpp"
#include "tool_output.hpp"

namespace pairsift::cli {
namespace {

class PieceSplit {
public:
    PieceSplit(const std::vector<const OpenInput*>& files, LineBreaks breaks, std::uint64_t pieceSize,
               PartitionWriter& writer, ProgressLine& progress)
        : breaks_(breaks), writer_(writer), progress_(progress), twoFiles_(files.size() == 2) {
        for (std::size_t file = 0; file < files.size(); ++file) {
            names_.push_back(files[file]->quoted);
            streams_.push_back(files[file]->stream.get());
            const std::uint64_t size = files[file]->size;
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
        read.bytes.resize(readAt(streams_[piece.file], read.bytes.data(), want, read.from, names_[piece.file]));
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
                const std::size_t got =
                    readAt(streams_[piece.file], read.bytes.data() + old, old, read.from + old, names_[piece.file]);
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
    std::vector<std::FILE*> streams_;  // read at offsets only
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

}  // namespace

void splitInPieces(const std::vector<const OpenInput*>& files, LineBreaks breaks, std::uint64_t pieceSize,
                   unsigned workers, PartitionWriter& writer, KeySample& sample, ProgressLine& progress) {
    PieceSplit(files, breaks, pieceSize, writer, progress).run(workers, sample);
}

}  // namespace pairsift::cli
