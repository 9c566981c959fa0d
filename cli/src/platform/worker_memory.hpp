// What each worker thread costs the process in memory.
#pragma once

namespace pairsift::cli {

// Worker threads get stacks sized to what they use, and share the main
// heap: a threaded run then needs little more address space than a
// single-threaded one, so that it fits under the same memory limit. Called
// once, before any thread starts.
void keepWorkerMemorySmall() noexcept;

// Gives the system back the heap's free memory, which a failed try may
// leave at the top of the heap where only the heap can use it again.
void releaseFreeHeap() noexcept;

}  // namespace pairsift::cli
