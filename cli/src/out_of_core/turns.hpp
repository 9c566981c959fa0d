// Turns taken in order: piece 0 first, then 1, and so on, each waiting for
// the one before to pass its turn on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace pairsift::cli {

class Turns {
public:
    // Waits until `turn` is due, or until the turns are called off; true
    // when it is due.
    [[nodiscard]] bool waitFor(std::size_t turn) {
        std::unique_lock<std::mutex> lock(guard_);
        changed_.wait(lock, [&] { return calledOff_ || due_ == turn; });
        return !calledOff_;
    }
    [[nodiscard]] bool isDue(std::size_t turn) {
        const std::lock_guard<std::mutex> lock(guard_);
        return due_ == turn;
    }
    // The turn that is due is done: the next one is.
    void passOn() {
        {
            const std::lock_guard<std::mutex> lock(guard_);
            ++due_;
        }
        changed_.notify_all();
    }
    // No turn is ever due again: a worker failed, and the waiting ones give
    // up.
    void callOff() {
        {
            const std::lock_guard<std::mutex> lock(guard_);
            calledOff_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex guard_;
    std::condition_variable changed_;
    std::size_t due_ = 0;
    bool calledOff_ = false;
};

}  // namespace pairsift::cli
