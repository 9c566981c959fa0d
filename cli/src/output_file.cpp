// Buffered output: small writes gathered into large ones.
#include "output_file.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// Writes are gathered up to this size before reaching the file.
constexpr std::size_t bufferSize = std::size_t{1} << 20;

}  // namespace

OutputFile::OutputFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.reserve(bufferSize);
}

void OutputFile::put(std::string_view bytes) {
    began_ = true;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        throw ToolError("cannot write " + name_ + ": " + lastError());
    }
}

void OutputFile::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > bufferSize) {
        flush();
        if (bytes.size() >= bufferSize) {
            put(bytes);
            return;
        }
    }
    buffer_.append(bytes);
}

void OutputFile::flush() {
    if (!buffer_.empty()) {
        put(buffer_);
    }
    buffer_.clear();
    if (std::fflush(file_) != 0) {
        throw ToolError("cannot write " + name_ + ": " + lastError());
    }
}

// The layout joined the banner's lines with this file's line end already.
void OutputFile::appendText(std::string_view text) {
    write(text);
    write(lineEnd_);
}

// Entry lines hold no line end: a CR or LF would have ended the line.
void OutputFile::appendLines(const LineList& lines) {
    if (const std::optional<std::string_view> text = lines.textWithEnds(lineEnd_)) {
        write(*text);
        return;
    }
    for (const std::string_view line : lines) {
        write(line);
        write(lineEnd_);
    }
}

std::string writeContentsTo(std::FILE* stream, const std::string& name,
                            const std::function<void(OutputFile&)>& writeContents) {
    try {
        OutputFile out(stream, name);
        writeContents(out);
        out.flush();
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return {};
}

}  // namespace pairsift::cli
