// A threaded comparison that runs out of memory tries again with fewer
// workers: each costs tables of its own, and one worker needs the least.
#pragma once

#include <cstdlib>
#include <new>
#include <system_error>

#include "platform/worker_memory.hpp"

namespace pairsift::cli {

// Whether a failed threaded run may try again with fewer workers; the tests
// turn it off to measure what the workers themselves cost.
inline bool retryWithFewerWorkers() noexcept {
    const char* const off = std::getenv("PAIRSIFT_TEST_NO_RETRY");
    return off == nullptr || *off == '\0';
}

// compare(workers), and when that runs out of memory or cannot start a
// thread, compare(workers / 2), down to compare(1), whose failure is the
// run's. Each failed try has released its memory before the next starts.
// `retry` false (a test seam) makes the first failure the run's.
template <typename Compare>
auto withFewerWorkersOnFailure(unsigned workers, const Compare& compare, bool retry = true) {
    for (;;) {
        try {
            return compare(workers);
        } catch (const std::bad_alloc&) {
            if (workers <= 1 || !retry) {
                throw;
            }
        } catch (const std::system_error&) {
            if (workers <= 1 || !retry) {
                throw;
            }
        }
        releaseFreeHeap();
        workers /= 2;
    }
}

}  // namespace pairsift::cli
