// What each worker thread costs the process in memory.
#pragma once

namespace pairsift::cli {

// Worker threads get stacks sized to what they use, and share the main
// heap: a threaded run then needs little more address space than a
// single-threaded one, so that it fits under the same memory limit. Called
// once, before any thread starts.
void keepWorkerMemorySmall() noexcept;

}  // namespace pairsift::cli
