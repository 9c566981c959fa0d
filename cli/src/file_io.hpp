// Reading an input whole, and buffered output.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "pairsift/large_allocator.hpp"
#include "pairsift/line_list.hpp"

namespace pairsift::cli {

// A whole input in memory; huge pages where the system has them.
using Bytes = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

void useBinaryStandardStreams() noexcept;

// `name` is the stream's name in messages, already quoted where needed.
[[nodiscard]] Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize = 0);

// The file named, opened as given (a pipe, /dev/fd/N or <(...) too).
[[nodiscard]] Bytes readFile(const std::string& name);

// Buffers small writes into large ones; also the report's writer.
class OutputFile {
public:
    OutputFile(std::FILE* file, std::string name);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() = default;

    void write(std::string_view bytes);
    void flush();

    // The line end that the report's pieces get: crlf, or "\n", which then
    // also stands for every crlf inside a piece.
    void useLineEnd(std::string_view lineEnd) noexcept { lineEnd_ = lineEnd; }
    void writeLineEnd() { write(lineEnd_); }

    void appendText(std::string_view text);
    void appendLines(const LineList& lines);

private:
    std::FILE* file_;
    std::string name_;
    std::string buffer_;
    std::string_view lineEnd_ = "\r\n";
};

}  // namespace pairsift::cli
