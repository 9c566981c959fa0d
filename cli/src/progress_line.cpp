// The line is redrawn at most five times a second, by whichever thread
// advances it first once the time has come; the others never wait.
#include "progress_line.hpp"

#include <algorithm>
#include <cinttypes>
#include <iterator>

namespace pairsift::cli {
namespace {

constexpr auto redrawEvery = std::chrono::milliseconds(200);

// 1234567 as "1.2 MB": decimal units, as disks are sold.
std::string sizeText(std::uint64_t bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB"};
    std::size_t unit = 0;
    std::uint64_t scale = 1;
    while (unit + 1 < std::size(units) && bytes / scale >= 1000) {
        scale *= 1000;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%" PRIu64 " B", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", static_cast<double>(bytes) / static_cast<double>(scale),
                      units[unit]);
    }
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::FILE* out, std::chrono::milliseconds delay)
    : out_(out), start_(Clock::now()), delay_(delay), nextDraw_((start_ + delay).time_since_epoch().count()) {}

void ProgressLine::finish() noexcept {
    const std::lock_guard<std::mutex> lock(drawing_);
    std::FILE* const out = out_.exchange(nullptr);
    if (out != nullptr && shownWidth_ > 0) {
        std::fprintf(out, "\r%*s\r", static_cast<int>(shownWidth_), "");
        std::fflush(out);
    }
}

void ProgressLine::begin(std::string_view phase, std::uint64_t total) {
    if (out_ == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> lock(drawing_);
    phase_ = phase;
    total_ = total;
    done_ = 0;
    if (Clock::now() - start_ >= delay_) {
        draw();
    }
}

void ProgressLine::advance(std::uint64_t bytes) noexcept {
    if (out_ == nullptr) {
        return;
    }
    done_ += bytes;
    const Clock::rep now = Clock::now().time_since_epoch().count();
    Clock::rep due = nextDraw_.load(std::memory_order_relaxed);
    if (now < due || !nextDraw_.compare_exchange_strong(due, now + Clock::duration(redrawEvery).count())) {
        return;
    }
    if (const std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock); lock.owns_lock()) {
        try {
            draw();
        } catch (...) {
            // A line not drawn changes nothing in the run.
        }
    }
}

void ProgressLine::draw() {
    const std::uint64_t done = std::min(done_.load(), total_);
    std::string line = "pairsift: " + phase_ + " " + sizeText(done) + " of " + sizeText(total_);
    const std::size_t width = line.size();
    // Spaces cover what a longer line before left.
    if (width < shownWidth_) {
        line.append(shownWidth_ - width, ' ');
    }
    std::FILE* const out = out_.load();
    if (out == nullptr) {
        return;  // finished meanwhile
    }
    std::fprintf(out, "\r%s", line.c_str());
    std::fflush(out);
    shownWidth_ = std::max(shownWidth_, width);
}

}  // namespace pairsift::cli
