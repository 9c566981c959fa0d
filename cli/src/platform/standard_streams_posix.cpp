// Standard streams are bytes already on POSIX systems.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/standard_streams.hpp"

namespace pairsift::cli {

namespace {

bool inputClosed = false;

}  // namespace

void useBinaryStandardStreams() noexcept {}

void keepStandardStreamsOpen() noexcept {
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free number: this one, opened the other way round,
            // so that using it still fails as a closed one would.
            const int opened = ::open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
            inputClosed = inputClosed || descriptor == 0;
            if (opened != descriptor && opened >= 0) {
                ::close(opened);
            }
        }
    }
}

bool standardInputWasClosed() noexcept {
    return inputClosed;
}

void allowManyOpenFiles() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
    }
}

std::size_t openFilesAllowed() noexcept {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1U << 20;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool standardErrorIsTerminal() noexcept {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace pairsift::cli
