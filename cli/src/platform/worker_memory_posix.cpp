// glibc gives every thread an 8 MiB stack (the stack limit) and, at the
// first allocation, an arena of its own that reserves 64 MiB of address
// space: 16 workers needed three times the single-threaded run's.
#include "platform/worker_memory.hpp"

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace pairsift::cli {

#if defined(__GLIBC__)

namespace {
// The deepest worker is a sort: a few frames of std::sort, under at most
// eight radix passes of 4 KiB each. glibc keeps the stacks of finished
// threads for reuse, so that a try that failed with 16 workers leaves their
// stacks behind for the next try: they must stay small.
constexpr std::size_t workerStack = std::size_t{1} << 18;
}  // namespace

void keepWorkerMemorySmall() noexcept {
    // One arena: the workers' large blocks are mapped apart from the heap
    // (LargeAllocator), so little contends for it.
    static_cast<void>(::mallopt(M_ARENA_MAX, 1));
    pthread_attr_t attributes;
    if (::pthread_attr_init(&attributes) != 0) {
        return;
    }
    if (::pthread_attr_setstacksize(&attributes, workerStack) == 0) {
        static_cast<void>(::pthread_setattr_default_np(&attributes));
    }
    ::pthread_attr_destroy(&attributes);
}

void releaseFreeHeap() noexcept {
    static_cast<void>(::malloc_trim(0));
}

#else

void keepWorkerMemorySmall() noexcept {}

void releaseFreeHeap() noexcept {}

#endif

}  // namespace pairsift::cli
