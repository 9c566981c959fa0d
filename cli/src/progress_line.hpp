// One updating line on standard error while a long run goes on out of
// core: the phase, and how many of its bytes are done.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace pairsift::cli {

class ProgressLine {
public:
    // Shows nothing when `out` is null, and nothing before `delay` has
    // passed: a short run stays silent.
    explicit ProgressLine(std::FILE* out, std::chrono::milliseconds delay = std::chrono::seconds(1));
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    ~ProgressLine() { finish(); }

    // Erases the line, if it was shown, and shows nothing more.
    void finish() noexcept;

    // A new phase of `total` bytes, none done. Only between phases' work.
    void begin(std::string_view phase, std::uint64_t total);
    // `bytes` more done; any thread may call it.
    void advance(std::uint64_t bytes) noexcept;

private:
    using Clock = std::chrono::steady_clock;
    void draw();

    std::atomic<std::FILE*> out_;  // null once finished
    Clock::time_point start_;
    std::chrono::milliseconds delay_;
    std::atomic<Clock::rep> nextDraw_;
    std::atomic<std::uint64_t> done_{0};
    std::uint64_t total_ = 0;
    std::string phase_;
    std::mutex drawing_;
    std::size_t shownWidth_ = 0;
};

}  // namespace pairsift::cli
