// Positional reads with pread.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "positional_read.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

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
