// Tasks over threads of their own, for the tool's workers.
#pragma once

#include <exception>
#include <thread>
#include <vector>

namespace pairsift {

// Runs task(0) to task(count - 1), each on a thread of its own, task(0) on
// the calling one; a thread that cannot be started leaves its task to the
// calling thread. Returns once all are done, rethrowing the first failure.
template <typename Task>
void runTasks(unsigned count, const Task& task) {
    std::vector<std::exception_ptr> failures(count);
    const auto guarded = [&](unsigned which) {
        try {
            task(which);
        } catch (...) {
            failures[which] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<unsigned> leftOver;
    threads.reserve(count);
    leftOver.reserve(count);
    for (unsigned which = 1; which < count; ++which) {
        try {
            threads.emplace_back(guarded, which);
        } catch (...) {
            leftOver.push_back(which);
        }
    }
    guarded(0);
    for (const unsigned which : leftOver) {
        guarded(which);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
}

}  // namespace pairsift
