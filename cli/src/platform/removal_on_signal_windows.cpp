// On Windows temporary files go when the run ends, by their owners; a
// console's Ctrl+C ends the process without a handler, as it does for sort.
#include "platform/removal_on_signal.hpp"

namespace pairsift::cli {

void watchSignals() {}

PendingRemoval* removeOnSignal(const std::string&) {
    return nullptr;
}

void forgetRemoval(PendingRemoval*) noexcept {}

void withSignalsHeld(const std::function<void()>& step) {
    step();
}

void endOnBrokenPipe() noexcept {}

}  // namespace pairsift::cli
