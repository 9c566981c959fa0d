// The tally fed line by line: the batched hash tally of the lists, each new
// key's first form copied out of its batch into a record with its counts,
// which never moves, since the table names it.
#include "pairsift/streaming_tally.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "folded_order.hpp"
#include "grouped_layout.hpp"
#include "key_records.hpp"
#include "key_table.hpp"
#include "pairsift/growing_array.hpp"
#include "short_copy.hpp"

namespace pairsift {
namespace {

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

// The report's lines of the records: sorted through keys made as the
// records lie, which give the groups' sizes on the way.
ListComparison layOutRecords(const detail::KeyRecords& records, LineForm form, std::string_view lineEnd,
                             LineIndex index) {
    detail::GroupSizes sizes;
    detail::SortKeys keys;
    keys.reserve(records.size());
    records.forEach([&](std::size_t id) {
        const TallyEntry entry = records.entryOf(id);
        detail::addToSizes(sizes, entry, lineEnd, form);
        keys.push_back(detail::sortKeyOf(entry.display, static_cast<std::uint32_t>(id)));
    });
    detail::sortNoCase(keys.begin(), keys.end(), [&records](std::size_t id) { return records.keyOf(id); });
    // The sort's own keys go before the lines are laid out: four bytes a key
    // for the order, where they take twelve.
    const detail::KeyOrder order = detail::indicesOf(keys.begin(), keys.end());
    keys = detail::SortKeys();
    const auto inOrder = [&](std::size_t i) { return records.entryOf(order[i]); };
    // A record's counts and the first bytes of its key, a few steps ahead.
    const auto fetchAhead = [&](std::size_t i) {
        constexpr std::size_t keyBytesFetched = 48;
        if (i + detail::entriesAhead < order.size()) {
            records.prefetchRecord(order[i + detail::entriesAhead], keyBytesFetched);
        }
    };
    return detail::layOutGroups(sizes, order.size(), inOrder, fetchAhead, lineEnd, form, index);
}

}  // namespace

struct StreamingTally::State {
    using Table = detail::KeyTableOf<detail::RecordStore>;
    using Batch = detail::BatchedTallyOf<detail::RecordStore>;

    State(const HashKey& key, Lines lines, std::uint64_t documentLines)
        : hashOf(key),
          copies(lines == Lines::copied),
          tableLines(std::min(documentLines, firstTableLines)),
          lineCount(documentLines),
          table(std::in_place, records, static_cast<std::size_t>(tableLines)),
          batch(std::in_place, *table) {}

    // The keys so far named again, in a table for more lines.
    bool widen() {
        tableLines = std::min(lineCount, tableLines * widening);
        batch.reset();
        table.emplace(records, static_cast<std::size_t>(tableLines));
        batch.emplace(*table);
        bool named = true;
        records.forEach([&](std::size_t id) { named = named && table->insertKnown(id, hashOf(records.keyOf(id))); });
        return named;
    }

    // Ends the batch: its lines counted, each key it met first given its record.
    bool endBatch() {
        if (!batch->flush()) {
            return false;
        }
        batchText.clear();
        return tableLines >= lineCount || records.size() < tableLines / 8 || widen();
    }

    detail::KeyRecords records;
    detail::LineHash hashOf;
    bool copies;
    std::uint64_t tableLines;  // the lines the table is sized for
    std::uint64_t lineCount;
    std::optional<Table> table;
    std::optional<Batch> batch;
    GrowingArray<char> batchText;  // the batch's lines, when they are copied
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
    // Hashed where it lies, not from the copy: loads that straddle the
    // copy's two overlapping stores would wait for both to land.
    const std::uint64_t hash = state.hashOf(line);
    if (state.copies && !alone) {
        state.batchText.reserve(batchBytes);
        char* const at = state.batchText.extend(line.size());
        detail::copyShort(at, line.data(), line.size());
        line = {at, line.size()};
    }
    // A full batch counts itself; its end here clears its lines' copies.
    const bool counted =
        state.batch->add(line, owner, hash) && ((state.batch->pending() != 0 && !alone) || state.endBatch());
    state.flooded = !counted;
    return counted;
}

std::optional<ListComparison> StreamingTally::finish(LineForm form, std::string_view lineEnd, LineIndex index) {
    State& state = *state_;
    if (state.flooded || !state.endBatch()) {
        return std::nullopt;
    }
    // The table's memory goes before the keys are sorted, which may reuse it.
    state.batch.reset();
    state.table.reset();
    state.batchText = GrowingArray<char>();
    return layOutRecords(state.records, form, lineEnd, index);
}

}  // namespace pairsift
