// Standard streams are bytes already on POSIX systems.
#include <sys/resource.h>
#include <unistd.h>

#include "standard_streams.hpp"

namespace pairsift::cli {

void useBinaryStandardStreams() noexcept {}

void allowManyOpenFiles() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
    }
}

bool standardErrorIsTerminal() noexcept {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace pairsift::cli
