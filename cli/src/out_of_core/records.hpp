// The formats of the temporary files, each with its one writer and one
// parser, and the block reader that hands out their records in order.
//   a line record (partition files): the list ('1' or '2'), the length, the bytes;
//   an entry (run files): count1 and count2 (4 bytes each, native order), the length, the bytes.
// Lengths take seven bits a byte, the last byte's top bit clear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "pairsift/block_cut.hpp"
#include "pairsift/tally_entry.hpp"

namespace pairsift::cli {

class ProgressLine;

// A 64-bit length at its longest.
inline constexpr std::size_t maxNumberBytes = (64 + 6) / 7;

void appendNumber(std::string& out, std::uint64_t value);

struct LineRecord {
    ListOf list = ListOf::none;
    std::string_view line;
};

// A record or an entry before its bytes, at the longest.
inline constexpr std::size_t recordHeadBytes = 1 + maxNumberBytes;
inline constexpr std::size_t entryHeadBytes = 8 + maxNumberBytes;

void appendRecord(std::string& out, ListOf list, std::string_view line);
void appendEntry(std::string& out, const TallyEntry& entry);

// The record or entry at the start of `bytes`, whose view points into them.
// Returns its size, or 0 when `bytes` holds only its start, with `need` set
// to the bytes that it needs. Throws ToolError on bytes that no writer makes.
std::size_t parseRecord(std::string_view bytes, LineRecord& record, std::size_t& need);
std::size_t parseEntry(std::string_view bytes, TallyEntry& entry, std::size_t& need);

// ToolError for a temporary file that ends inside a record or holds bytes
// that no writer makes: someone changed it meanwhile.
[[noreturn]] void temporaryFileDamaged();

// Every record of `bytes`, whole in memory, to onRecord(record).
template <typename Value, typename Parse, typename OnValue>
void forEachIn(std::string_view bytes, const Parse& parse, const OnValue& onValue) {
    Value value;
    std::size_t need = 0;
    while (!bytes.empty()) {
        const std::size_t size = parse(bytes, value, need);
        if (size == 0) {
            temporaryFileDamaged();
        }
        onValue(value);
        bytes.remove_prefix(size);
    }
}

// The bytes from `begin` to `end` of a file, read at offsets a block at a
// time, so that readers of several stretches of one file may share it.
class BlockReader {
public:
    BlockReader(std::FILE* file, std::uint64_t begin, std::uint64_t end, std::size_t block,
                ProgressLine* progress = nullptr)
        : file_(file), offset_(begin), end_(end), block_(block), progress_(progress) {}

    // The next value as `parse` reads it; its view lies in the reader's
    // buffer until the next call. False at the end.
    template <typename Value, typename Parse>
    bool next(Value& value, const Parse& parse) {
        for (;;) {
            std::size_t need = 0;
            const std::size_t size = parse(std::string_view(buffer_).substr(at_), value, need);
            if (size > 0) {
                at_ += size;
                return true;
            }
            if (offset_ == end_) {
                if (at_ == buffer_.size()) {
                    return false;
                }
                temporaryFileDamaged();  // it ends inside a record
            }
            fill(need);
        }
    }

private:
    // At least `want` bytes past at_, or all that are left.
    void fill(std::size_t want);

    std::FILE* file_;
    std::uint64_t offset_;
    std::uint64_t end_;
    std::size_t block_;
    ProgressLine* progress_;
    std::string buffer_;
    std::size_t at_ = 0;
};

}  // namespace pairsift::cli
