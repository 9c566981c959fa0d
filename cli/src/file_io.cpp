// Reading inputs whole and writing buffered output.
#include "file_io.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>
#include <cerrno>
#include <cstring>

#include "options.hpp"
#include "pairsift/report_layout.hpp"
#include "quoting.hpp"

#ifdef _WIN32
#include <io.h>
#endif

namespace pairsift::cli {
namespace {

// Both the step for reads of unknown length and the limit of the output buffer: 1,048,576 bytes.
constexpr std::size_t chunkSize = std::size_t{1} << 20;

// Reads errno, so it has to run before another library call can change it.
std::string lastError() {
    return std::strerror(errno);
}

}  // namespace

// Text mode on Windows would translate line ends in both directions, so this has to run before the
// first read or write.
void useBinaryStandardStreams() noexcept {
#ifdef _WIN32
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
#endif
}

Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize) {
    Bytes bytes;
    // One byte more than expected, to see the end in the same read.
    std::size_t want = expectedSize > 0 ? expectedSize + 1 : chunkSize;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + want);
        const std::size_t got = std::fread(bytes.data() + used, 1, want, stream);
        // Cuts off the unfilled tail. With 10 bytes expected, 11 are asked for and 10 arrive,
        // which ends the loop after one read; a file that has grown goes on in chunks.
        bytes.resize(used + got);
        if (got < want) {
            break;
        }
        want = chunkSize;
    }
    // A short read means either the end or an error, and only this check tells them apart.
    if (std::ferror(stream) != 0) {
        throw ToolError("cannot read " + name + ": " + lastError());
    }
    return bytes;
}

Bytes readFile(const std::string& name) {
    const std::string quoted = shellQuoted(name);
    // Opened by the name as given: /dev/fd/N of a process substitution has
    // no other name.
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
        throw ToolError("cannot open " + quoted + ": " + lastError());
    }
    // Zeroed, so that a failed fstat leaves the type unset and the input is read as a stream of
    // unknown length.
    struct stat record {};
    if (::fstat(::fileno(stream), &record) == 0 && (record.st_mode & S_IFMT) == S_IFDIR) {
        std::fclose(stream);
        throw ToolError(quoted + " is a directory");
    }
    const bool regular = (record.st_mode & S_IFMT) == S_IFREG;
    try {
        Bytes bytes = readStream(stream, quoted, regular ? static_cast<std::size_t>(record.st_size) : 0);
        std::fclose(stream);
        return bytes;
    } catch (...) {
        std::fclose(stream);
        throw;
    }
}

// The destructor neither flushes nor closes, so the owner of `file` has to call flush() at the end
// or lose what is buffered.
OutputFile::OutputFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.reserve(chunkSize);
}

void OutputFile::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > chunkSize) {
        // Earlier bytes go out first to keep the order. With 1,000,000 bytes held, a piece of
        // 100,000 causes a flush and is then buffered; one of a full chunk or more skips the
        // buffer.
        flush();
        if (bytes.size() >= chunkSize) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
                throw ToolError("cannot write " + name_ + ": " + lastError());
            }
            return;
        }
    }
    buffer_.append(bytes);
}

void OutputFile::flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        throw ToolError("cannot write " + name_ + ": " + lastError());
    }
    buffer_.clear();
    // Empties the C library's buffer too, so that a write error shows up here.
    if (std::fflush(file_) != 0) {
        throw ToolError("cannot write " + name_ + ": " + lastError());
    }
}

void OutputFile::appendText(std::string_view text) {
    if (lineEnd_ != crlf) {
        // Banners hold line ends of their own.
        for (std::size_t end = text.find(crlf); end != std::string_view::npos; end = text.find(crlf)) {
            // With "\n" set, "a\r\nb" goes out as "a\n" and then, below the loop, "b\n".
            write(text.substr(0, end));
            write(lineEnd_);
            text.remove_prefix(end + crlf.size());
        }
    }
    write(text);
    write(lineEnd_);
}

// Entry lines hold no line end: a CR or LF would have ended the line.
void OutputFile::appendLines(const LineList& lines) {
    for (const std::string_view line : lines) {
        write(line);
        write(lineEnd_);
    }
}

}  // namespace pairsift::cli
