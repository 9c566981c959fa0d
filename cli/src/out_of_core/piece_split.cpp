// The workers split pieces of the input at once. Each finds the lines that
// start in its piece, learns how they move the cut, takes the cut's place
// at its start from the piece before, formats its records, and hands them
// to each partition file in its turn, so that each partition keeps
// document order.
#include "out_of_core/piece_split.hpp"

#include <atomic>
#include <memory>
#include <numeric>

#include "out_of_core/turns.hpp"
#include "pairsift/block_cut.hpp"
#include "pairsift/list_comparison.hpp"
#include "pairsift/worker_tasks.hpp"
#include "platform/positional_read.hpp"

namespace pairsift::cli {
namespace {

struct Piece {
    std::size_t file;
    std::uint64_t begin;
    std::uint64_t end;
    bool first;  // the file's: a line starts at `begin`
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

// Another worker failed; its failure is the one reported.
struct Aborted {};

class PieceSplit {
public:
    PieceSplit(const std::vector<const OpenInput*>& files, LineBreaks breaks, std::uint64_t pieceSize,
               PartitionWriter& writer, ProgressLine& progress)
        : files_(files), breaks_(breaks), writer_(writer), progress_(progress), partTurns_(writer.count()) {
        for (std::size_t file = 0; file < files.size(); ++file) {
            const std::uint64_t size = files[file]->size;
            for (std::uint64_t begin = textStart(*files[file]); begin < size; begin += pieceSize) {
                pieces_.push_back(Piece{file, begin, std::min(size, begin + pieceSize),
                                        pieces_.empty() || pieces_.back().file != file});
            }
        }
        places_.assign(pieces_.size() + 1, BlockCut::Place::beforeList1);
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
            } catch (...) {
                callOff();
                throw;
            }
        });
        for (KeySample& part : samples) {
            sample.absorb(std::move(part));
        }
    }

private:
    void callOff() {
        cutTurns_.callOff();
        for (Turns& turns : partTurns_) {
            turns.callOff();
        }
    }

    // Where a file's text starts: past its byte-order mark.
    static std::uint64_t textStart(const OpenInput& file) {
        std::string start(3, '\0');
        start.resize(readAt(file.stream.get(), start.data(), start.size(), 0, file.quoted));
        return start.size() - withoutByteOrderMark(start).size();
    }

    void read(const Piece& piece, PieceBytes& read) const {
        const OpenInput& file = *files_[piece.file];
        read.from = piece.begin > 0 ? piece.begin - 1 : 0;
        const auto want = static_cast<std::size_t>(piece.end - read.from) + 4096;
        read.bytes.resize(want);
        read.bytes.resize(readAt(file.stream.get(), read.bytes.data(), want, read.from, file.quoted));
        read.atEnd = read.bytes.size() < want;
    }

    // As much again past what was read, for a line that goes on.
    void readOn(const Piece& piece, PieceBytes& read) const {
        const OpenInput& file = *files_[piece.file];
        const std::size_t old = read.bytes.size();
        read.bytes.resize(old * 2);
        const std::size_t got = readAt(file.stream.get(), read.bytes.data() + old, old, read.from + old, file.quoted);
        read.bytes.resize(old + got);
        read.atEnd = got < old;
    }

    // Calls onLine(line) for each line that starts in the piece, until it
    // returns false, reading on past the piece's end to finish the last.
    template <typename OnLine>
    void forEachLineOf(const Piece& piece, PieceBytes& read, const OnLine& onLine) const {
        std::size_t at = static_cast<std::size_t>(piece.begin - read.from);
        if (!piece.first && !isLineStart(read.bytes, at, breaks_)) {
            at = nextLineStart(read.bytes, at, breaks_);
        }
        const auto end = static_cast<std::size_t>(piece.end - read.from);
        while (at < end && at < read.bytes.size()) {
            const std::size_t next = nextLineStart(read.bytes, at, breaks_);
            if (next == read.bytes.size() && !read.atEnd && !lineEndIsFinal(read.bytes, next, breaks_)) {
                readOn(piece, read);
                continue;
            }
            if (!onLine(std::string_view(read.bytes).substr(at, next - at))) {
                return;
            }
            at = next;
        }
    }

    // Where the cut stands at the piece's start, once the pieces before
    // have said how they move it. In the two-file form there is no cut.
    BlockCut::Place placeAtStart(std::size_t at, PieceBytes& bytes) {
        if (files_.size() == 2) {
            return BlockCut::Place::inList1;
        }
        CutMoves moves;
        forEachLineOf(pieces_[at], bytes, [&](std::string_view line) {
            moves.add(trimmedLength(line) == 0);
            return !moves.settled();
        });
        if (!cutTurns_.waitFor(at)) {
            throw Aborted{};
        }
        places_[at + 1] = moves.from(places_[at]);
        cutTurns_.passOn();
        return places_[at];
    }

    // The piece's records, by partition, and its keys offered to `sample`.
    void formatRecords(const Piece& piece, BlockCut::Place start, Work& work, KeySample& sample) const {
        BlockCut cut(start);
        const ListOf fileList = piece.file == 0 ? ListOf::list1 : ListOf::list2;
        forEachLineOf(piece, work.piece, [&](std::string_view line) {
            const std::string_view text = line.substr(0, trimmedLength(line));
            const ListOf list = files_.size() == 2 ? fileListOf(fileList, text.empty()) : cut.step(text.empty());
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

    // Each partition file takes the piece's records in its turn; files whose
    // turn is due go first, and only when none is does the worker wait.
    void handOn(std::size_t at, Work& work) {
        std::vector<std::size_t> waiting(work.records.size());
        std::iota(waiting.begin(), waiting.end(), std::size_t{0});
        while (!waiting.empty()) {
            std::size_t left = 0;
            for (const std::size_t part : waiting) {
                if (partTurns_[part].isDue(at)) {
                    writer_.appendTo(part, work.records[part], work.counts[part]);
                    partTurns_[part].passOn();
                } else {
                    waiting[left++] = part;
                }
            }
            if (left == waiting.size() && !partTurns_[waiting.front()].waitFor(at)) {
                throw Aborted{};
            }
            waiting.resize(left);
        }
    }

    void splitPiece(std::size_t at, Work& work, KeySample& sample) {
        const Piece& piece = pieces_[at];
        read(piece, work.piece);
        const BlockCut::Place start = placeAtStart(at, work.piece);
        if (start != BlockCut::Place::pastEnd) {
            formatRecords(piece, start, work, sample);
        }
        handOn(at, work);
        progress_.advance(piece.end - piece.begin);
    }

    const std::vector<const OpenInput*>& files_;  // read at offsets only
    LineBreaks breaks_;
    PartitionWriter& writer_;
    ProgressLine& progress_;
    std::vector<Piece> pieces_;
    Turns cutTurns_;                       // by piece: whose start place is next known
    std::vector<BlockCut::Place> places_;  // by piece: where the cut stands at its start
    std::vector<Turns> partTurns_;         // by partition: whose records go next
};

}  // namespace

void splitInPieces(const std::vector<const OpenInput*>& files, LineBreaks breaks, std::uint64_t pieceSize,
                   unsigned workers, PartitionWriter& writer, KeySample& sample, ProgressLine& progress) {
    PieceSplit(files, breaks, pieceSize, writer, progress).run(workers, sample);
}

}  // namespace pairsift::cli
