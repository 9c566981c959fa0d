// Partition files: the lines of the input cut by their keyed hash, as line
// records in document order, and their reading back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input_file.hpp"
#include "out_of_core/records.hpp"
#include "out_of_core/temporary_writer.hpp"
#include "pairsift/hash_key.hpp"
#include "pairsift/line_list.hpp"
#include "platform/temporary_folder.hpp"

namespace pairsift::cli {

// A partition file to compare, or to cut again when it proves too large.
struct Part {
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t records = 0;
    int depth = 0;
};

// Lines cut into `count` partition files named PREFIX.N by their hash.
class PartitionWriter {
public:
    PartitionWriter(TemporaryFolder& folder, const std::string& prefix, unsigned count, const HashKey& key,
                    std::uint64_t budget);

    [[nodiscard]] std::size_t partOf(std::uint64_t hash) const noexcept { return partitionOf(hash, count()); }
    [[nodiscard]] const HashKey& key() const noexcept { return key_; }
    [[nodiscard]] unsigned count() const noexcept { return static_cast<unsigned>(writers_.size()); }

    void add(ListOf list, std::string_view line);

    // A partition's records of one piece of the input, in document order
    // after those of the pieces before. One thread at a time per partition.
    void appendTo(std::size_t part, std::string& records, std::uint64_t& count);

    [[nodiscard]] std::vector<Part> finish(int depth);

private:
    HashKey key_;
    std::vector<TemporaryWriter> writers_;
};

// The records of a partition file read back whole, as the engine's lists.
struct LoadedPart {
    Bytes bytes;
    LineList list1;
    LineList list2;
};

// Throw ToolError, also for a file cut short or changed.
[[nodiscard]] LoadedPart load(const TemporaryFolder& folder, const Part& part);

// Calls onRecord(record) for each record of a partition file, read a block
// at a time. Throws ToolError.
template <typename OnRecord>
void forEachRecord(const TemporaryFolder& folder, const Part& part, std::size_t blockSize, const OnRecord& onRecord) {
    const OpenStream file = folder.openToRead(part.name);
    BlockReader reader(file.get(), 0, part.bytes, blockSize);
    LineRecord record;
    while (reader.next(record, parseRecord)) {
        onRecord(record);
    }
}

}  // namespace pairsift::cli
