// The tally fed line by line: the batched hash tally of the lists, with the
// first forms of new keys copied out of each batch into blocks that never
// move, since the entries point at them.
#include "pairsift/streaming_tally.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "key_table.hpp"
#include "pairsift/growing_array.hpp"
#include "short_copy.hpp"

namespace pairsift {
namespace {

// Bytes kept once, in blocks filled up to their room and never grown.
class KeptText {
public:
    std::string_view keep(std::string_view text) {
        if (blocks_.empty() || text.size() > room_) {
            next_ = std::min(next_ * 2, mostAtOnce);
            room_ = std::max(text.size(), next_);
            blocks_.emplace_back();
            blocks_.back().reserve(room_);
        }
        char* const at = blocks_.back().extend(text.size());
        detail::copyShort(at, text.data(), text.size());
        room_ -= text.size();
        return {at, text.size()};
    }

private:
    static constexpr std::size_t mostAtOnce = std::size_t{4} << 20;
    std::vector<GrowingArray<char>> blocks_;
    std::size_t room_ = 0;
    std::size_t next_ = std::size_t{32} << 10;
};

// Room for the lines of a batch, so that a batch of short lines takes one
// block for the run; a longer line makes a batch of its own.
constexpr std::size_t batchBytes = std::size_t{64} << 10;

// The table is sized for this many lines first, so that short lists in a
// long document cost no table of the document's size. Once the lists have
// found an eighth as many keys as the table's lines, it is built again for
// sixteen times the lines, up to the document's: doubling all the way
// would cost a rehash and a block each time, and the keys so far are few.
constexpr std::uint64_t firstTableLines = std::uint64_t{1} << 17;
constexpr std::uint64_t widening = 16;

}  // namespace

struct StreamingTally::State {
    State(const HashKey& key, Lines lines, std::uint64_t documentLines)
        : hashOf(key),
          copies(lines == Lines::copied),
          tableLines(std::min(documentLines, firstTableLines)),
          lineCount(documentLines),
          table(std::in_place, entries, static_cast<std::size_t>(tableLines)),
          batch(std::in_place, *table, entries) {}

    // The entries again, in their order, in a table for more lines.
    bool widen() {
        tableLines = std::min(lineCount, tableLines * widening);
        const TallyEntries tallied = std::move(entries);
        table.emplace(entries, static_cast<std::size_t>(tableLines));
        batch.emplace(*table, entries);
        for (const TallyEntry& entry : tallied) {
            const std::size_t index = table->findOrInsert(entry.display, hashOf(entry.display));
            if (index == detail::KeyTable::flooded) {
                return false;
            }
            entries[index].count1 = entry.count1;
            entries[index].count2 = entry.count2;
        }
        return true;
    }

    // Ends the batch: its lines counted, the first forms it found kept.
    bool endBatch() {
        if (!batch->flush()) {
            return false;
        }
        for (; copies && kept < entries.size(); ++kept) {
            entries[kept].display = text.keep(entries[kept].display);
        }
        inBatch = 0;
        batchText.clear();
        return tableLines >= lineCount || entries.size() < tableLines / 8 || widen();
    }

    TallyEntries entries;
    detail::LineHash hashOf;
    bool copies;
    std::uint64_t tableLines;  // the lines the table is sized for
    std::uint64_t lineCount;
    std::optional<detail::KeyTable> table;
    std::optional<detail::BatchedTally> batch;
    GrowingArray<char> batchText;  // the batch's lines, when they are copied
    std::size_t inBatch = 0;
    std::size_t kept = 0;  // entries whose first form is kept
    KeptText text;
    bool flooded = false;
};

StreamingTally::StreamingTally(const HashKey& key, Lines lines, std::uint64_t lineCount)
    : state_(std::make_unique<State>(key, lines, lineCount)) {}

StreamingTally::~StreamingTally() = default;

bool StreamingTally::add(std::string_view line, ListOf owner) {
    State& state = *state_;
    if (state.flooded) {
        return false;
    }
    // The batch's lines must not move before it ends, so one that does not
    // fit ends it. A line longer than a batch's room is then counted in a
    // batch of its own, from where it lies, before the reader moves on:
    // never copied twice.
    const bool alone = state.copies && line.size() > batchBytes;
    if (state.copies && line.size() > batchBytes - state.batchText.size() && !state.endBatch()) {
        state.flooded = true;
        return false;
    }
    if (state.copies && !alone) {
        state.batchText.reserve(batchBytes);
        char* const at = state.batchText.extend(line.size());
        detail::copyShort(at, line.data(), line.size());
        line = {at, line.size()};
    }
    const detail::BatchedTally::Counter counter = owner == ListOf::list1 ? &TallyEntry::count1 : &TallyEntry::count2;
    // The batch ends of itself when full.
    const bool counted = state.batch->add(line, counter, state.hashOf(line)) &&
                         ((++state.inBatch < detail::BatchedTally::batch && !alone) || state.endBatch());
    state.flooded = !counted;
    return counted;
}

std::optional<ListComparison> StreamingTally::finish(LineForm form, std::string_view lineEnd) {
    State& state = *state_;
    if (state.flooded || !state.endBatch()) {
        return std::nullopt;
    }
    // The table's memory goes before the keys are sorted, which may reuse it.
    state.batch.reset();
    state.table.reset();
    state.batchText = GrowingArray<char>();
    state.entries.shrinkToFit();
    return layOutTally(state.entries, form, lineEnd);
}

}  // namespace pairsift
