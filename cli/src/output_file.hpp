// Buffered output of the tool, also the report's writer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "pairsift/line_list.hpp"

namespace pairsift::cli {

// Buffers small writes into large ones; also the report's writer.
class OutputFile {
public:
    OutputFile(std::FILE* file, std::string name);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() = default;

    void write(std::string_view bytes);
    void flush();

    // The line end that follows each of the report's pieces; the layout
    // uses the same one inside them.
    void useLineEnd(std::string_view lineEnd) noexcept { lineEnd_ = lineEnd; }

    void appendText(std::string_view text);
    void appendLines(const LineList& lines);

    // Whether bytes have gone to the file: past that, a failure cannot take
    // them back.
    [[nodiscard]] bool began() const noexcept { return began_; }

private:
    void put(std::string_view bytes);

    std::FILE* file_;
    std::string name_;
    std::string buffer_;
    std::string_view lineEnd_ = "\r\n";
    bool began_ = false;
};

// Writes whole contents through an OutputFile on `stream` and flushes them,
// leaving the stream open. Empty when that worked, else what went wrong, as
// the tool says it ("out of memory" in plain words).
[[nodiscard]] std::string writeContentsTo(std::FILE* stream, const std::string& name,
                                          const std::function<void(OutputFile&)>& writeContents);

}  // namespace pairsift::cli
