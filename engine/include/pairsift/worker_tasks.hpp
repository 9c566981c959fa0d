// Tasks over threads of their own, for the tool's workers.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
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

// Runs item(0) to item(count - 1) on at most `workers` threads, each taking
// the next item left, so that uneven items keep all of them busy. As
// runTasks for threads and failures.
template <typename Item>
void runEach(unsigned workers, std::size_t count, const Item& item) {
    std::atomic<std::size_t> next{0};
    const auto threads = static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(workers, 1U)));
    runTasks(threads, [&](unsigned) {
        for (std::size_t at = next++; at < count; at = next++) {
            item(at);
        }
    });
}

}  // namespace pairsift
