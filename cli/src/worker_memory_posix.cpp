// glibc gives every thread an 8 MiB stack (the stack limit) and, at the
// first allocation, an arena of its own that reserves 64 MiB of address
// space: 16 workers needed three times the single-threaded run's.
#include "worker_memory.hpp"

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#include <pthread.h>
#endif

namespace pairsift::cli {

#if defined(__GLIBC__)

namespace {
// The deepest worker is a sort, a few frames of std::sort deep.
constexpr std::size_t workerStack = std::size_t{1} << 20;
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

#else

void keepWorkerMemorySmall() noexcept {}

#endif

}  // namespace pairsift::cli
