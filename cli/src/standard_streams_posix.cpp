// Standard streams are bytes already on POSIX systems.
#include <sys/resource.h>
#include <unistd.h>

#include "standard_streams.hpp"

namespace pairsift::cli {

// Leaves the streams alone, raises and reports the limit on open files, and tells whether standard
// error is a terminal.
void useBinaryStandardStreams() noexcept {}

void allowManyOpenFiles() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // The soft limit may go up to the hard one without privileges.
        limit.rlim_cur = limit.rlim_max;
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
    }
}

std::size_t openFilesAllowed() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        // Unknown or unlimited counts as 1048576, a finite number.
        return 1U << 20;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool standardErrorIsTerminal() noexcept {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace pairsift::cli
