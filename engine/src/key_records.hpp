// The keys of the tally as lines are read: each key's counts and the bytes
// of its first form together in one record, so that a line whose key is
// known reads one place in memory past the table's slot, where an entry
// and then its bytes would be two.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "pairsift/block_cut.hpp"
#include "pairsift/growing_array.hpp"
#include "pairsift/tally_entry.hpp"
#include "prefetch.hpp"
#include "short_copy.hpp"

namespace pairsift::detail {

// Records lie one after another, four bytes aligned, in blocks that never
// move; a record's id is its block and its place in it in 32 bits, so that
// a slot of the table names it as it names an entry.
class KeyRecords {
public:
    static constexpr std::size_t full = std::numeric_limits<std::size_t>::max();

    // The record of a new key, its counts zero; or `full` when the ids or a
    // record's size field run out (2^32 bytes of one line, or about 16 GiB
    // of records).
    std::size_t add(std::string_view line) {
        if (line.size() > std::numeric_limits<std::uint32_t>::max() - sizeof(Head) - alignment) {
            return full;
        }
        const std::size_t bytes = recordBytes(line.size());
        if (blocks_.empty() || bytes > room_) {
            if (blocks_.size() == mostBlocks) {
                return full;
            }
            // Doubling blocks: short lists cost a small one. A record larger
            // than a block gets one of its own, and the next starts another.
            next_ = std::min(next_ * 2, blockBytes);
            room_ = std::max(bytes, next_);
            blocks_.emplace_back();
            blocks_.back().reserve(room_);
        }
        GrowingArray<char>& block = blocks_.back();
        const std::size_t id = ((blocks_.size() - 1) << offsetBits) | (block.size() / alignment);
        char* const at = block.extend(bytes);
        std::construct_at(reinterpret_cast<Head*>(at), Head{{0, 0}, static_cast<std::uint32_t>(line.size())});
        copyShort(at + sizeof(Head), line.data(), line.size());
        room_ -= bytes;
        ++size_;
        return id;
    }

    [[nodiscard]] std::string_view keyOf(std::size_t id) const noexcept {
        const Head* const head = headOf(id);
        return {reinterpret_cast<const char*>(head) + sizeof(Head), head->size};
    }
    [[nodiscard]] std::int32_t& count(std::size_t id, ListOf owner) noexcept {
        return headOf(id)->counts[owner == ListOf::list1 ? 0 : 1];
    }
    [[nodiscard]] TallyEntry entryOf(std::size_t id) const noexcept {
        const Head* const head = headOf(id);
        return {keyOf(id), head->counts[0], head->counts[1]};
    }
    // A record of `keyBytes` bytes of key.
    void prefetchRecord(std::size_t id, std::size_t keyBytes) const noexcept {
        prefetchBoth(headOf(id), sizeof(Head) + keyBytes);
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }

    // visit(id) for every record, in the order they were added.
    template <typename Visit>
    void forEach(const Visit& visit) const {
        for (std::size_t block = 0; block < blocks_.size(); ++block) {
            const char* const base = blocks_[block].data();
            for (std::size_t offset = 0; offset < blocks_[block].size();) {
                visit((block << offsetBits) | (offset / alignment));
                offset += recordBytes(std::launder(reinterpret_cast<const Head*>(base + offset))->size);
            }
        }
    }

private:
    struct Head {
        std::array<std::int32_t, 2> counts;
        std::uint32_t size;
    };
    static constexpr std::size_t alignment = alignof(Head);
    // A block holds up to 4 MiB of records, or one record that is larger.
    static constexpr unsigned offsetBits = 20;
    static constexpr std::size_t blockBytes = alignment << offsetBits;
    static constexpr std::size_t mostBlocks = std::size_t{1} << (32 - offsetBits);

    static constexpr std::size_t recordBytes(std::size_t keyBytes) noexcept {
        return (sizeof(Head) + keyBytes + alignment - 1) / alignment * alignment;
    }

    static constexpr std::size_t placeOf(std::size_t id) noexcept {
        return (id & ((std::size_t{1} << offsetBits) - 1)) * alignment;
    }
    [[nodiscard]] Head* headOf(std::size_t id) noexcept {
        return std::launder(reinterpret_cast<Head*>(blocks_[id >> offsetBits].data() + placeOf(id)));
    }
    [[nodiscard]] const Head* headOf(std::size_t id) const noexcept {
        return std::launder(reinterpret_cast<const Head*>(blocks_[id >> offsetBits].data() + placeOf(id)));
    }

    std::vector<GrowingArray<char>> blocks_;
    std::size_t room_ = 0;
    std::size_t next_ = std::size_t{16} << 10;
    std::size_t size_ = 0;
};

// The records as a table's slots name them.
class RecordStore {
public:
    using Counter = ListOf;
    static constexpr bool keysApart = false;
    static constexpr bool inlinesKeyCheck = false;
    static constexpr std::size_t full = KeyRecords::full;

    // cppcheck-suppress noExplicitConstructor ; a handle on the records, as a table takes them
    RecordStore(KeyRecords& records) noexcept : records_(&records) {}  // NOLINT(google-explicit-constructor)

    std::size_t add(std::string_view line) { return records_->add(line); }
    [[nodiscard]] std::string_view keyOf(std::size_t id) const noexcept { return records_->keyOf(id); }
    [[nodiscard]] std::int32_t& count(std::size_t id, Counter owner) const noexcept {
        return records_->count(id, owner);
    }
    void prefetchEntry(std::size_t id, std::size_t lineBytes) const noexcept {
        records_->prefetchRecord(id, lineBytes);
    }

private:
    KeyRecords* records_;
};

}  // namespace pairsift::detail
