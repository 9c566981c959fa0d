// What a run leaves on disk, removed when a signal ends it: on POSIX every
// one that can be caught and would end the process (HUP, INT, QUIT, TERM,
// PIPE, ALRM, USR1, USR2, VTALRM, PROF, XCPU, POLL and the like); on Windows
// Ctrl+C, Ctrl+Break and closing the console. The POSIX signals are held
// back in every thread of the tool; one
// thread waits for them, takes the registry, so that no file is being made
// or renamed meanwhile and none is made afterwards, removes what is
// registered, newest first, and then dies of the signal.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pairsift::cli {

struct PendingRemoval;

// Holds the signals back and starts the thread that waits for them. Call it
// before any other thread starts, which inherits the held signals; later
// calls do nothing. A signal ignored when the run began stays ignored. A
// ToolError when the thread cannot start; the signals are then as before.
void watchSignals();

// A file or folder about to be made, registered before it is and armed by
// armRemoval once it exists: nothing is allocated in between, so that a
// failed allocation never leaves behind what was made. Until armed, the
// entry is skipped; forgetRemoval drops it either way. Take both steps with
// the signals held.
//
// A file, by its path.
[[nodiscard]] PendingRemoval* reserveRemoval(const std::filesystem::path& path);
#ifndef _WIN32
// A folder of the run's own, named `name` in the folder open as `parent`,
// and armed with its own descriptor: its entries go through that, then it
// through `parent`, so that nothing is ever reached through a name that
// someone else may have swapped meanwhile.
[[nodiscard]] PendingRemoval* reserveFolderRemoval(int parent, const std::string& name);
#else
// A folder of the run's own and the files in it, by its path.
[[nodiscard]] PendingRemoval* reserveFolderRemoval(const std::filesystem::path& folder);
#endif
// `folder` (POSIX): the folder's own descriptor, for a folder's entry.
void armRemoval(PendingRemoval* removal, int folder = -1) noexcept;

#ifndef _WIN32
// A folder's removal as the handler makes it, now. Only files lie in such a
// folder.
void removeFolderAt(int parent, const std::string& name, int folder) noexcept;
#else
// A temporary file opened with the wide API so that it may be deleted while
// open (FILE_SHARE_DELETE), as a stdio stream with `mode`; its handle is
// known to the console handler until closeStream. Null with the system's
// error in GetLastError on failure. Call it with the signals held.
[[nodiscard]] std::FILE* openTemporaryFile(const std::filesystem::path& path, bool create, const char* mode);
// What the console handler does for `event` (CTRL_C_EVENT and the rest):
// for Ctrl+C, Ctrl+Break and closing the console, it removes what is
// registered and ends the process; for others it returns false. Tests call
// it for the events that Wine cannot send.
bool handleConsoleEvent(unsigned long event) noexcept;
#endif

// Closes a stream as fclose does. On Windows the console handler forgets its
// handle first, so that it never closes a handle that was reused since.
int closeStream(std::FILE* stream) noexcept;

// A stdio stream that closes itself.
struct StreamCloser {
    void operator()(std::FILE* stream) const noexcept { closeStream(stream); }
};
using OpenStream = std::unique_ptr<std::FILE, StreamCloser>;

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
