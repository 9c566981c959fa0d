// Reading an input whole: a named file, a pipe, or standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "pairsift/growing_array.hpp"
#include "platform/positional_read.hpp"
#include "platform/removal_on_signal.hpp"

namespace pairsift::cli {

// The text as the editor holds it: a leading UTF-8 byte-order mark is kept
// outside the text.
[[nodiscard]] constexpr std::string_view withoutByteOrderMark(std::string_view bytes) noexcept {
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    return bytes.substr(0, byteOrderMark.size()) == byteOrderMark ? bytes.substr(byteOrderMark.size()) : bytes;
}

// A whole input in memory; huge pages where the system has them. Reads go
// straight into fresh room, which is never zero-filled first.
class Bytes {
public:
    operator std::string_view() const noexcept { return {bytes_.data(), bytes_.size()}; }
    [[nodiscard]] const char* data() const noexcept { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const noexcept { return bytes_.size(); }

    // Room for `count` more bytes at the end, to be read into.
    char* extend(std::size_t count) { return bytes_.extend(count); }
    // Keeps the first `size` bytes: what the reads filled.
    void keep(std::size_t size) noexcept { bytes_.truncate(size); }

private:
    GrowingArray<char> bytes_;
};

// The named file opened to read, as given; ToolError "cannot open NAME: ..."
// where it cannot be, or "NAME is a directory" where the system refuses a
// folder (Windows). `quoted` is the name as messages show it.
[[nodiscard]] OpenStream openToRead(const std::string& name, const std::string& quoted);

// `name` is the stream's name in messages, already quoted where needed.
[[nodiscard]] Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize = 0);

// Up to `limit` bytes from the stream's start, the stream then rewound.
[[nodiscard]] std::string readStart(std::FILE* stream, std::size_t limit);

// Reads on into `bytes` until the stream ends, true, or until it holds at
// least `limit` bytes, false.
[[nodiscard]] bool readStreamWithin(std::FILE* stream, const std::string& name, Bytes& bytes, std::uint64_t limit);

// A named input opened as given (a pipe, /dev/fd/N or <(...) too); a
// directory is refused.
struct OpenInput {
    OpenStream stream;
    std::string quoted;  // the name as messages show it
    bool regular = false;
    std::uint64_t size = 0;  // a regular file's
    FileStamp stamp;         // as it was opened
};
[[nodiscard]] OpenInput openInput(const std::string& name);

// A large regular file is read in pieces by up to `readers` threads at once.
[[nodiscard]] Bytes readWhole(const OpenInput& input, unsigned readers = 1);
[[nodiscard]] Bytes readFile(const std::string& name, unsigned readers = 1);

}  // namespace pairsift::cli
