// Binary standard streams for the Windows C runtime.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "standard_streams.hpp"

namespace pairsift::cli {

void useBinaryStandardStreams() noexcept {
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
}

}  // namespace pairsift::cli
