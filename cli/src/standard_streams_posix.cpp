// Standard streams are bytes already on POSIX systems.
#include "standard_streams.hpp"

namespace pairsift::cli {

void useBinaryStandardStreams() noexcept {}

}  // namespace pairsift::cli
