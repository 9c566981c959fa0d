/*
 * Sends each line to a temporary file chosen by its keyed hash, so equal keys share a file.
 * finish() closes the files and lists them as parts; load() reads one back into two lists.
 */
#include "out_of_core/partition_files.hpp"

#include "pairsift/list_comparison.hpp"

namespace pairsift::cli {

PartitionWriter::PartitionWriter(TemporaryFolder& folder, const std::string& prefix, unsigned count, const HashKey& key,
                                 std::uint64_t budget)
    : key_(key) {
    // Zero would divide by zero below and leave partOf() no file to choose.
    count = std::max(count, 1U);
    // The buffers share a quarter of the budget, so 64 MiB over 100 files gives 167772 bytes each;
    // the 4096 floor can exceed that share.
    const auto bufferSize = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(budget / (4 * std::uint64_t{count}), 4096, std::uint64_t{1} << 20));
    writers_.reserve(count);
    for (unsigned part = 0; part < count; ++part) {
        writers_.emplace_back(folder, prefix + "." + std::to_string(part), bufferSize);
    }
}

void PartitionWriter::add(ListOf list, std::string_view line) {
    TemporaryWriter& writer = writers_[partOf(hashOfKey(line, key_))];
    appendRecord(writer.buffer(), list, line);
    writer.recordDone();
}

void PartitionWriter::appendTo(std::size_t part, std::string& records, std::uint64_t& count) {
    writers_[part].appendRecords(records, count);
    // Emptied so that the caller's next piece does not write these records again.
    records.clear();
    count = 0;
}

std::vector<Part> PartitionWriter::finish(int depth) {
    std::vector<Part> parts;
    for (TemporaryWriter& writer : writers_) {
        writer.close();
        // Empty partitions are listed too, so an index here is the partition's number.
        parts.push_back(Part{writer.name(), writer.bytes(), writer.records(), depth});
    }
    return parts;
}

LoadedPart load(const TemporaryFolder& folder, const Part& part) {
    LoadedPart loaded;
    const OpenStream file = folder.openToRead(part.name);
    loaded.bytes = readStream(file.get(), "a temporary file", static_cast<std::size_t>(part.bytes));
    if (loaded.bytes.size() != part.bytes) {
        temporaryFileDamaged();
    }
    // The lists borrow their lines from loaded.bytes, which must outlive them.
    forEachIn<LineRecord>(loaded.bytes, parseRecord, [&](const LineRecord& record) {
        (record.list == ListOf::list1 ? loaded.list1 : loaded.list2).push_back_borrowed(record.line);
    });
    return loaded;
}

}  // namespace pairsift::cli
