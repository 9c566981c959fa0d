/*
 * Writes line records and tally entries as bytes, parses them back and feeds the parsers from a
 * file. A parser given only the start of a record returns 0 and sets `need`. BlockReader::next
 * then has fill read further and parses again from the same record's start. Bytes that cannot form
 * a record end in a ToolError.
 */
#include "out_of_core/records.hpp"

#include <algorithm>
#include <cstring>

#include "platform/positional_read.hpp"
#include "progress_line.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// The length at `at`, moved past it; false when `bytes` ends inside it.
bool takeNumber(std::string_view bytes, std::size_t& at, std::uint64_t& value) {
    value = 0;
    for (std::size_t shift = 0; at < bytes.size(); shift += 7) {
        // The tenth byte is shifted by 63. An eleventh would be shifted by 70, past the value's 64
        // bits, which is undefined.
        if (shift >= 7 * maxNumberBytes) {
            temporaryFileDamaged();
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        value |= std::uint64_t{byte & 0x7FU} << shift;
        if ((byte & 0x80U) == 0) {
            return true;
        }
    }
    return false;
}

// The `length` bytes at `at`: their end, or 0 with `need` set when `bytes`
// ends first.
std::size_t endOfBytes(std::string_view bytes, std::size_t at, std::uint64_t length, std::size_t& need) {
    // Compared by subtraction, because a damaged length near the 64-bit limit would make `at +
    // length` wrap and seem to fit.
    if (length > bytes.size() - at) {
        need = at + static_cast<std::size_t>(std::min<std::uint64_t>(length, SIZE_MAX / 2));
        return 0;
    }
    return at + static_cast<std::size_t>(length);
}

}  // namespace

void temporaryFileDamaged() {
    throw ToolError("a temporary file was cut short or changed during the run");
}

void appendNumber(std::string& out, std::uint64_t value) {
    // The loop runs at least once, so 0 still takes one byte. 300 becomes 0xAC 0x02: its low seven
    // bits (44) with the top bit set, then 2.
    do {
        const auto low = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        out.push_back(static_cast<char>(value != 0 ? (low | 0x80) : low));
    } while (value != 0);
}

void appendRecord(std::string& out, ListOf list, std::string_view line) {
    out.push_back(list == ListOf::list1 ? '1' : '2');
    appendNumber(out, line.size());
    out.append(line);
}

void appendEntry(std::string& out, const TallyEntry& entry) {
    out.append(reinterpret_cast<const char*>(&entry.count1), 4);
    out.append(reinterpret_cast<const char*>(&entry.count2), 4);
    appendNumber(out, entry.display.size());
    out.append(entry.display);
}

std::size_t parseRecord(std::string_view bytes, LineRecord& record, std::size_t& need) {
    // Until the length is known, the longest possible head is asked for; endOfBytes then puts the
    // exact size in its place.
    need = recordHeadBytes;
    std::size_t at = 1;
    std::uint64_t length = 0;
    if (bytes.empty() || !takeNumber(bytes, at, length)) {
        return 0;
    }
    if (bytes[0] != '1' && bytes[0] != '2') {
        temporaryFileDamaged();
    }
    const std::size_t end = endOfBytes(bytes, at, length, need);
    // A head is at least two bytes, so even an empty line ends past 0, and 0 can only mean an
    // incomplete record.
    if (end > 0) {
        record.list = bytes[0] == '1' ? ListOf::list1 : ListOf::list2;
        record.line = bytes.substr(at, end - at);
    }
    return end;
}

std::size_t parseEntry(std::string_view bytes, TallyEntry& entry, std::size_t& need) {
    need = entryHeadBytes;
    std::size_t at = 8;
    std::uint64_t length = 0;
    if (bytes.size() < at || !takeNumber(bytes, at, length)) {
        return 0;
    }
    // Copied bytewise, since an entry may start at any alignment in the buffer.
    std::memcpy(&entry.count1, bytes.data(), 4);
    std::memcpy(&entry.count2, bytes.data() + 4, 4);
    if (entry.count1 < 0 || entry.count2 < 0 || (entry.count1 == 0 && entry.count2 == 0)) {
        temporaryFileDamaged();
    }
    const std::size_t end = endOfBytes(bytes, at, length, need);
    if (end > 0) {
        entry.display = bytes.substr(at, end - at);
    }
    return end;
}

void BlockReader::fill(std::size_t want) {
    // Parsed bytes are dropped and the unparsed rest moves to the front, which ends the views
    // handed out before.
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t old = buffer_.size();
    // With 30 bytes left and a block of 4096, a `want` of 100 reads 4096 bytes and a `want` of
    // 10000 reads 9970, but never past end_.
    const auto room =
        static_cast<std::size_t>(std::min<std::uint64_t>(std::max(want - std::min(want, old), block_), end_ - offset_));
    buffer_.resize(old + room);
    const std::size_t got = readAt(file_, buffer_.data() + old, room, offset_, "a temporary file");
    if (got < room) {
        temporaryFileDamaged();
    }
    offset_ += got;
    if (progress_ != nullptr) {
        progress_->advance(got);
    }
}

}  // namespace pairsift::cli
