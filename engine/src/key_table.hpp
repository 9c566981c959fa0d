// The tally's hash table and what walks it, shared by the single-threaded
// comparison and the one spread over worker threads.
//
// Fast path: the walk takes the lines in batches and asks for each line's
// slot, the entry that slot names and that entry's text, stage by stage,
// before it counts any of them (tallyWalk), so that the cache misses of a
// batch overlap; docs/performance.md ("Why the code is shaped as it is")
// has what each step bought.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "folded_key.hpp"
#include "pairsift/growing_array.hpp"
#include "pairsift/hash_key.hpp"
#include "pairsift/limit_error.hpp"
#include "pairsift/tally_entry.hpp"
#include "prefetch.hpp"

namespace pairsift::detail {

// The tally's entries as a table's slots name them: by index. A store of
// keys names each by an id below 2^32 - 1 and hands out its key and its
// counts; a store whose keys lie apart from their counts has them fetched
// in a stage of their own.
class EntryStore {
public:
    using Counter = std::int32_t TallyEntry::*;
    static constexpr bool keysApart = true;
    // Whether the tally's key checks are always inlined (see keyMatches).
    static constexpr bool inlinesKeyCheck = true;
    static constexpr std::size_t full = std::numeric_limits<std::size_t>::max();

    // cppcheck-suppress noExplicitConstructor ; a handle on the entries, as a table takes them
    EntryStore(TallyEntries& entries) noexcept : entries_(&entries) {}  // NOLINT(google-explicit-constructor)

    // The new key's id; never `full` (the table's size bounds the entries).
    std::size_t add(std::string_view line) {
        entries_->push_back(TallyEntry{line, 0, 0});
        return entries_->size() - 1;
    }
    [[nodiscard]] std::string_view keyOf(std::size_t id) const noexcept { return (*entries_)[id].display; }
    [[nodiscard]] std::int32_t& count(std::size_t id, Counter counter) const noexcept {
        return (*entries_)[id].*counter;
    }
    void prefetchEntry(std::size_t id, std::size_t) const noexcept {
        prefetchBoth(&(*entries_)[id], sizeof(TallyEntry));
    }
    void prefetchKey(std::size_t id) const noexcept {
        const std::string_view key = keyOf(id);
        prefetchBoth(key.data(), key.size());
    }

private:
    TallyEntries* entries_;
};

// Whether a line has a stored key. The compiler weighs inlining this
// against the size of the unit, and the two tallies answer differently:
// the entries' (the tool's) are slower where it is left out, the records'
// (the plugin's) where it is forced in; docs/performance.md has the figures.
template <typename Store>
bool keyMatches(std::string_view key, std::string_view line) noexcept {
    if constexpr (Store::inlinesKeyCheck) {
        return equalFoldedInline(key, line);
    } else {
        return equalFolded(key, line);
    }
}

// Open addressing with linear probing. A slot holds the top 32 bits of the
// key's hash and the key's id plus one (0 marks an empty slot). Slots are
// found by the top bits of the hash, so doubling the table keeps their order
// and a rehash walks memory forwards instead of jumping around.
template <typename Store>
class KeyTableOf {
public:
    // Sized for half as many keys as `lines`: lists of this kind repeat many
    // of their entries, and a doubling costs little (see grow).
    KeyTableOf(Store store, std::size_t lines) : store_(store) {
        unsigned bits = 10;
        while (bits < 31 && (std::size_t{1} << bits) < lines / 2) {
            ++bits;
        }
        slots_.extend(std::size_t{1} << bits);
        std::fill(slots_.data(), slots_.data() + slots_.size(), std::uint64_t{0});
        setBits(bits);
    }

    [[nodiscard]] const std::uint64_t* slotAddress(std::uint64_t hash) const noexcept {
        return &slots_[position(hash >> 32)];
    }

    // A hint: the id of the key named by the first slot of the key's probe
    // whose tag matches, plus one; 0 for none.
    [[nodiscard]] std::size_t candidateFor(std::uint64_t hash) const noexcept {
        const std::uint64_t tag = hash >> 32;
        for (std::size_t at = position(tag), steps = 0; steps < maxProbe; at = (at + 1) & mask_, ++steps) {
            const std::uint64_t slot = slots_[at];
            if (slot == 0) {
                return 0;
            }
            if ((slot >> 32) == tag) {
                return static_cast<std::size_t>(slot & 0xFFFFFFFFU);
            }
        }
        return 0;
    }

    // Returned by findOrInsert when the probes passed their bound.
    static constexpr std::size_t flooded = std::numeric_limits<std::size_t>::max();

    // Id of the key of `line`, added to the store with `line` as its first
    // form when the key is new; or `flooded`, also when the store is full.
    // With a hash that the document cannot aim at, a probe of this length,
    // or this many tags matching other keys, does not happen at a load of at
    // most 3/4.
    std::size_t findOrInsert(std::string_view line, std::uint64_t hash) {
        const std::uint64_t tag = hash >> 32;
        std::size_t steps = 0;
        std::size_t falseMatches = 0;
        for (std::size_t at = position(tag);; at = (at + 1) & mask_) {
            if (++steps > maxProbe) {
                return flooded;
            }
            const std::uint64_t slot = slots_[at];
            if (slot == 0) {
                const std::size_t id = store_.add(line);
                if (id == Store::full) {
                    return flooded;
                }
                slots_[at] = slotOf(tag, id);
                return keyAdded() ? id : flooded;
            }
            if ((slot >> 32) == tag) {
                const std::size_t id = static_cast<std::size_t>(slot & 0xFFFFFFFFU) - 1;
                if (keyMatches<Store>(store_.keyOf(id), line)) {
                    return id;
                }
                if (++falseMatches > maxFalseMatches) {
                    return flooded;
                }
            }
        }
    }

    // Names a key already in the store and not yet in the table (a table
    // built again over the keys so far). False when flooded.
    bool insertKnown(std::size_t id, std::uint64_t hash) { return place(slotOf(hash >> 32, id)) && keyAdded(); }

    [[nodiscard]] const Store& store() const noexcept { return store_; }

private:
    // Linear probing at load a runs past k slots with a chance of about
    // exp(-k (a - 1 - ln a)): 1e-17 for k = 1024 at a = 3/4. A 32-bit tag
    // matches another key's with a chance of 2^-32 per slot.
    static constexpr std::size_t maxProbe = 1024;
    static constexpr std::size_t maxFalseMatches = 8;

    [[nodiscard]] std::size_t position(std::uint64_t tag) const noexcept {
        return static_cast<std::size_t>(tag >> (32 - bits_));
    }

    static constexpr std::uint64_t slotOf(std::uint64_t tag, std::size_t id) noexcept {
        return (tag << 32) | (static_cast<std::uint64_t>(id) + 1);
    }

    // Counts a key just named in a slot. False when the table then had to
    // grow and was flooded.
    bool keyAdded() { return ++keys_ <= maxLoad_ || grow(); }

    void setBits(unsigned bits) noexcept {
        bits_ = bits;
        mask_ = slots_.size() - 1;
        maxLoad_ = slots_.size() / 4 * 3;
    }

    // Puts `slot` in the first empty place of its probe; false past the bound.
    bool place(std::uint64_t slot) noexcept {
        std::size_t at = position(slot >> 32);
        for (std::size_t steps = 1; slots_[at] != 0; ++steps) {
            if (steps >= maxProbe) {
                return false;
            }
            at = (at + 1) & mask_;
        }
        slots_[at] = slot;
        return true;
    }

    // Doubles the table in place, so that its memory is never held twice.
    // A key at old place i with home h has its new home at 2h or 2h + 1;
    // as i - h stays below the probe bound, that lies at or past i once
    // i >= 2 x the bound. Walking down from the top, every key then moves
    // up over slots already rebuilt or empty; the first slots (where keys
    // whose probe wrapped lie too) go aside and are placed last. False when
    // a place lies past the probe bound: the table is then flooded and no
    // longer read. The one guard on the number of entries: past 2^32 slots
    // the index in a slot (32 bits) could not name them.
    bool grow() {
        if (bits_ >= 32) {
            throw LimitError();
        }
        const std::size_t old = slots_.size();
        const std::size_t low = std::min(old, 2 * maxProbe);
        std::array<std::uint64_t, 2 * maxProbe> aside{};
        slots_.extend(old);  // may throw: the table is then as it was
        std::fill(slots_.data() + old, slots_.data() + 2 * old, std::uint64_t{0});
        std::copy(slots_.data(), slots_.data() + low, aside.begin());
        std::fill(slots_.data(), slots_.data() + low, std::uint64_t{0});
        setBits(bits_ + 1);
        for (std::size_t at = old; at-- > low;) {
            const std::uint64_t slot = slots_[at];
            if (slot != 0) {
                slots_[at] = 0;
                if (!place(slot)) {
                    return false;
                }
            }
        }
        return std::all_of(aside.begin(), aside.begin() + static_cast<std::ptrdiff_t>(low),
                           [&](std::uint64_t slot) { return slot == 0 || place(slot); });
    }

    Store store_;
    GrowingArray<std::uint64_t> slots_;
    std::size_t keys_ = 0;
    unsigned bits_ = 0;
    std::size_t mask_ = 0;
    std::size_t maxLoad_ = 0;
};

inline void addOne(std::int32_t& count) {
    if (count == std::numeric_limits<std::int32_t>::max()) {
        throw LimitError();
    }
    ++count;
}

// The hash that a key asks for: the keyed one, or the test's replacement.
// The branch goes the same way for every line of a run.
class LineHash {
public:
    explicit LineHash(const HashKey& key) noexcept
        : secret0_(key.secret0), secret1_(key.secret1), replacement_(key.replacement) {}
    std::uint64_t operator()(std::string_view text) const {
        return replacement_ != nullptr ? replacement_(text) : hashNoCase(text, secret0_, secret1_);
    }

private:
    std::uint64_t secret0_;
    std::uint64_t secret1_;
    std::uint64_t (*replacement_)(std::string_view);
};

using KeyTable = KeyTableOf<EntryStore>;
// The count of an entry that a line adds to.
using EntryCounter = EntryStore::Counter;

// The lines go through in batches, each stage over the whole batch before
// the next: every line's slot is asked for as it is added, then the entry
// that its first matching slot names, then (when it lies apart) that key's
// bytes, and only then are the lines counted, so that the cache misses of a
// batch overlap instead of queueing. The early stages only give hints; the
// probe itself sees the table as it is, keys added earlier in the same
// batch included. Lines can come as a reader finds them: nothing of them is
// kept past their batch.
template <typename Store>
class BatchedTallyOf {
public:
    using Counter = typename Store::Counter;
    // Lines a batch holds; it is counted when full.
    static constexpr std::size_t batch = 64;

    explicit BatchedTallyOf(KeyTableOf<Store>& table) noexcept : table_(table), store_(table.store()) {}

    // `line` adds one to its entry's `counter`; `hash` is its hash (only the
    // high half is read). False when the table was flooded.
    bool add(std::string_view line, Counter counter, std::uint64_t hash) {
        lines_[size_] = line;
        counters_[size_] = counter;
        hashes_[size_] = hash;
        prefetch(table_.slotAddress(hash));
        return ++size_ < batch || flush();
    }

    // Lines added and not yet counted: none once the batch counted itself.
    [[nodiscard]] std::size_t pending() const noexcept { return size_; }

    // Counts the lines added so far. False when the table was flooded.
    bool flush() {
        for (std::size_t j = 0; j < size_; ++j) {
            candidates_[j] = table_.candidateFor(hashes_[j]);
            if (candidates_[j] != 0) {
                store_.prefetchEntry(candidates_[j] - 1, lines_[j].size());
            }
        }
        if constexpr (Store::keysApart) {
            for (std::size_t j = 0; j < size_; ++j) {
                if (candidates_[j] != 0) {
                    store_.prefetchKey(candidates_[j] - 1);
                }
            }
        }
        const std::size_t count = size_;
        size_ = 0;
        for (std::size_t j = 0; j < count; ++j) {
            // A candidate with the line's key is its entry: keys are unique in
            // the table. Anything else (a new key, one added earlier in this
            // batch, a tag shared by chance) takes the full probe.
            std::size_t id = candidates_[j] - 1;
            if (candidates_[j] == 0 || !keyMatches<Store>(store_.keyOf(id), lines_[j])) {
                id = table_.findOrInsert(lines_[j], hashes_[j]);
                if (id == KeyTableOf<Store>::flooded) {
                    return false;
                }
            }
            addOne(store_.count(id, counters_[j]));
        }
        return true;
    }

private:
    KeyTableOf<Store>& table_;
    Store store_;
    std::size_t size_ = 0;
    std::array<std::string_view, batch> lines_{};
    std::array<Counter, batch> counters_{};
    std::array<std::uint64_t, batch> hashes_{};
    std::array<std::size_t, batch> candidates_{};  // key id + 1, as candidateFor gives it
};

using BatchedTally = BatchedTallyOf<EntryStore>;

// A walk of `lines` lines through a BatchedTally: textAt(i) is its i-th
// line, counterAt(i) the count that line adds to, hashAt(i) its hash.
// False when the table was flooded.
template <typename TextAt, typename CounterAt, typename HashAt>
bool tallyWalk(KeyTable& table, std::size_t lines, TextAt textAt, CounterAt counterAt, const HashAt& hashAt) {
    BatchedTally tally(table);
    for (std::size_t i = 0; i < lines; ++i) {
        if (!tally.add(textAt(i), counterAt(i), hashAt(i))) {
            return false;
        }
    }
    return tally.flush();
}

}  // namespace pairsift::detail
