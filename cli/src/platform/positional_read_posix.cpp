// Positional reads with pread.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/positional_read.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

FileStamp stampOf(std::FILE* file) noexcept {
    struct stat record {};
    // A failed fstat gives the all-zero stamp, not an error.
    if (::fstat(::fileno(file), &record) != 0) {
        return {};
    }
    const auto nanoseconds = [](const struct timespec& time) {
        return std::int64_t{time.tv_sec} * 1000000000 + time.tv_nsec;
    };
    // The change time also moves when a program writes and then sets the modification time back.
    // Both are in nanoseconds: 2 s and 5 ns make 2000000005.
    return {static_cast<std::uint64_t>(record.st_size), nanoseconds(record.st_mtim), nanoseconds(record.st_ctim)};
}

// Works on the descriptor, past the stream's buffer, so bytes written to the stream but not yet
// flushed are not seen. One pread may return less than asked, so the loop goes on from `done`
// until the count is met or a read returns 0, the end of the file.
std::size_t readAt(std::FILE* file, char* into, std::size_t count, std::uint64_t offset, const std::string& name) {
    const int descriptor = ::fileno(file);
    std::size_t done = 0;
    while (done < count) {
        // At most 1 GiB a call: the most some systems read at once.
        const std::size_t want = std::min<std::size_t>(count - done, std::size_t{1} << 30);
        const ::ssize_t got = ::pread(descriptor, into + done, want, static_cast<::off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw ToolError("cannot read " + name + ": " + lastError());
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace pairsift::cli
