// What a run leaves on disk, removed when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends it. Those signals are held back in every thread of the tool; one
// thread waits for them, takes the registry, so that no file is being made
// or renamed meanwhile and none is made afterwards, removes what is
// registered, newest first, and then dies of the signal.
#pragma once

#include <functional>
#include <string>

namespace pairsift::cli {

struct PendingRemoval;

// Holds the signals back and starts the thread that waits for them. Call it
// before any other thread starts, which inherits the held signals; later
// calls do nothing. A signal ignored when the run began stays ignored.
void watchSignals();

// A file, by its path.
[[nodiscard]] PendingRemoval* removeOnSignal(const std::string& path);

#ifndef _WIN32
// A folder of the run's own, open as `folder` and named `name` in the folder
// open as `parent`: its entries go through `folder`, then it through
// `parent`, so that nothing is ever reached through a name that someone
// else may have swapped meanwhile.
[[nodiscard]] PendingRemoval* removeFolderOnSignal(int parent, const std::string& name, int folder);
// The same removal, now. Only files lie in such a folder.
void removeFolderAt(int parent, const std::string& name, int folder) noexcept;
#endif

// The entry is no longer the run's to remove: gone, or renamed into place.
void forgetRemoval(PendingRemoval* removal) noexcept;

// Runs `step` with the registry taken, so that the waiting thread sees a
// file made and registered, or renamed and forgotten, as one.
void withSignalsHeld(const std::function<void()>& step);

// A write met a closed pipe: with SIGPIPE as it was when the run began (not
// ignored), the tool dies of it quietly, as a command in a pipeline does.
// Call it once whatever was to be removed is gone; else it returns.
void endOnBrokenPipe() noexcept;

}  // namespace pairsift::cli
