// Buffered writes to one new file of the run's temporary folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/temporary_folder.hpp"

namespace pairsift::cli {

// Records formatted into buffer(), written a buffer at a time. Throws
// ToolError.
class TemporaryWriter {
public:
    // Members are initialised in the order they are declared, so name_ already holds the name when
    // create is called with it.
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
    // Only closes the stream: bytes still in buffer_ are dropped, so a finished file needs close()
    // first.
    ~TemporaryWriter() {
        if (file_ != nullptr) {
            closeStream(file_);
        }
    }

    std::string& buffer() noexcept { return buffer_; }
    // To be called once after each whole record put in buffer(). The buffer is written out only
    // here, so it may outgrow bufferSize_ by the last record.
    void recordDone() {
        ++records_;
        if (buffer_.size() >= bufferSize_) {
            flush();
        }
    }
    // Whole records formatted elsewhere, written straight to the file.
    void appendRecords(std::string_view records, std::uint64_t count) {
        // Records already buffered must reach the file first, or the order would change.
        flush();
        if (!records.empty() && std::fwrite(records.data(), 1, records.size(), file_) != records.size()) {
            folder_->fail("write");
        }
        bytes_ += records.size();
        records_ += count;
    }
    void close() {
        flush();
        // file_ is cleared before the result is checked, so a failure here does not lead the
        // destructor to close again. The C library may write its own buffered bytes only on
        // closing, so a failed close counts as a failed write.
        const int closed = closeStream(std::exchange(file_, nullptr));
        if (closed != 0) {
            folder_->fail("write");
        }
    }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    // Counts buffered bytes too, which makes it the offset of the next record; tallyIntoRuns takes
    // its range starts from it. A flush moves bytes from one term to the other and leaves the sum
    // alone.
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

}  // namespace pairsift::cli
