// Standard streams as the Windows C runtime has them.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/standard_streams.hpp"

namespace pairsift::cli {

void useBinaryStandardStreams() noexcept {
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
}

// The C runtime gives a process without a stream its own stand-ins.
void keepStandardStreamsOpen() noexcept {}

bool standardInputWasClosed() noexcept {
    return false;
}

void allowManyOpenFiles() noexcept {
    // 2048 is the most that every C runtime takes.
    static_cast<void>(_setmaxstdio(2048));
}

std::size_t openFilesAllowed() noexcept {
    return static_cast<std::size_t>(_getmaxstdio());
}

bool standardErrorIsTerminal() noexcept {
    return _isatty(_fileno(stderr)) != 0;
}

}  // namespace pairsift::cli
