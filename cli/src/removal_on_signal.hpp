// Temporary paths removed when SIGINT, SIGTERM or SIGHUP ends the run: the
// handler removes them, newest first, then dies of the signal. Registering
// is safe from several threads at once; nothing needs a fixed count.
#pragma once

#include <functional>
#include <string>

namespace pairsift::cli {

struct PendingRemoval;

// A file, or a folder to remove once its files are gone; registered after
// its files, it would be removed before them, so register it first.
[[nodiscard]] PendingRemoval* removeOnSignal(const std::string& path);

// The path is no longer the run's to remove: gone, or renamed into place.
// Only where no other thread of the run is working (the tool's workers have
// ended by then): the entry is freed.
void forgetRemoval(PendingRemoval* removal) noexcept;

// Runs `step` with those signals held back on this thread, so that the
// handler sees a file made and registered, or renamed and forgotten, as one.
void withSignalsHeld(const std::function<void()>& step);

}  // namespace pairsift::cli
