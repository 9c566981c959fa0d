// Reading the input whole, buffered output, and replacing a file safely.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "pairsift/large_allocator.hpp"
#include "pairsift/line_list.hpp"

namespace pairsift::cli {

// A whole input in memory; huge pages where the system has them.
using Bytes = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

// Which file a path named when it was read, to notice it being replaced.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modified = 0;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct LoadedFile {
    std::string name;              // as the user gave it, for messages
    std::filesystem::path target;  // the file itself, links followed
    Bytes bytes;
    FileIdentity identity;
    unsigned permissions = 0;
    bool regular = false;  // not a device, a pipe or a socket
    unsigned owner = 0;    // user and group ids, where the system has them
    unsigned group = 0;
};

void useBinaryStandardStreams() noexcept;

[[nodiscard]] Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize = 0);
[[nodiscard]] LoadedFile readFile(const std::string& name);

// Buffers small writes into large ones; also the report's writer.
class OutputFile {
public:
    OutputFile(std::FILE* file, std::string name);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() = default;

    void write(std::string_view bytes);
    void flush();

    void appendText(std::string_view text);
    void appendLines(const LineList& lines);

private:
    std::FILE* file_;
    std::string name_;
    std::string buffer_;
};

// Writes the new contents to a file beside the target, makes it durable,
// gives it the original's permissions and renames it over the target. On
// any failure the target keeps its original bytes and ToolError says so.
void replaceFile(const LoadedFile& original, const std::function<void(OutputFile&)>& writeContents);

}  // namespace pairsift::cli
