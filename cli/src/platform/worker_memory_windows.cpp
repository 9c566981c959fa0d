// Windows threads reserve 1 MiB of stack each and share the process heap:
// nothing to do.
#include "platform/worker_memory.hpp"

namespace pairsift::cli {

void keepWorkerMemorySmall() noexcept {}

void releaseFreeHeap() noexcept {}

}  // namespace pairsift::cli
