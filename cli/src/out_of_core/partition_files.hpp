// The temporary files of a run out of core: partition files of line
// records cut by keyed hash, and the buffered writer under every file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input_file.hpp"
#include "pairsift/block_cut.hpp"
#include "pairsift/hash_key.hpp"
#include "pairsift/line_list.hpp"
#include "pairsift/list_comparison.hpp"
#include "platform/temporary_folder.hpp"

namespace pairsift::cli {

// Lengths in the temporary files: seven bits a byte, the last byte's top
// bit clear.
void appendNumber(std::string& out, std::uint64_t value);
[[nodiscard]] std::uint64_t takeNumber(std::string_view text, std::size_t& at) noexcept;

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

// One line's record: the list's number, the length, the bytes.
void appendRecord(std::string& out, ListOf list, std::string_view line);

// Lines cut into partition files by hash: a record is the list's number,
// the length and the bytes.
class PartitionWriter {
public:
    PartitionWriter(TemporaryFolder& folder, const std::string& prefix, unsigned count, const HashKey& key,
                    std::uint64_t budget)
        : key_(key), count_(std::max(count, 1U)) {
        const std::size_t bufferSize =
            static_cast<std::size_t>(std::clamp<std::uint64_t>(budget / (4 * count_), 4096, std::uint64_t{1} << 20));
        writers_.reserve(static_cast<std::size_t>(count_));
        for (std::uint64_t part = 0; part < count_; ++part) {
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

[[nodiscard]] LoadedPart load(const TemporaryFolder& folder, const Part& part);

// Reads a partition file a block at a time and calls onRecord(list, line)
// for each record, in order. Throws ToolError.
template <typename OnRecord>
void forEachRecord(const TemporaryFolder& folder, const Part& part, std::size_t blockSize, const OnRecord& onRecord) {
    const OpenStream file = folder.openToRead(part.name);
    std::string block;
    std::size_t at = 0;
    bool atEnd = false;
    const auto refill = [&](std::size_t want) {
        block.erase(0, at);
        at = 0;
        const std::size_t old = block.size();
        const std::size_t room = std::max(blockSize, want);
        block.resize(old + room);
        block.resize(old + std::fread(block.data() + old, 1, room, file.get()));
        atEnd = block.size() < old + room;
    };
    for (;;) {
        // A record's list and length take at most eleven bytes.
        if (!atEnd && block.size() - at < 11) {
            refill(11);
            continue;
        }
        if (at == block.size()) {
            break;
        }
        std::size_t next = at + 1;
        const auto length = static_cast<std::size_t>(takeNumber(block, next));
        if (block.size() - next < length) {
            if (atEnd) {
                break;  // a cut record: the file was not written whole
            }
            refill(next - at + length);
            continue;
        }
        onRecord(block[at] == '1' ? ListOf::list1 : ListOf::list2, std::string_view(block).substr(next, length));
        at = next + length;
    }
    if (std::ferror(file.get()) != 0) {
        folder.fail("read");
    }
}

}  // namespace pairsift::cli
