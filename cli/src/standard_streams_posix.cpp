// Standard streams are bytes already on POSIX systems.
#include <unistd.h>

#include "standard_streams.hpp"

namespace pairsift::cli {

void useBinaryStandardStreams() noexcept {}

bool standardErrorIsTerminal() noexcept {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace pairsift::cli
