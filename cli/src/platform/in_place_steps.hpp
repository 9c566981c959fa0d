// The steps of --in-place that differ by platform. in_place.cpp runs them
// in order and words every failure; each platform file defines them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace pairsift::cli::in_place {

// What a step refused, and the system's reason where there is one.
enum class Fault {
    cannotOpen,
    isDirectory,
    notRegular,
    notWritable,
    cannotLock,
    keepsBeingReplaced,
    cannotRead,
    cannotCreateBeside,
    cannotWrite,
    cannotCopyAttributes,
    cannotSetPermissions,
    cannotReplace,
};
struct Failure {
    Fault fault;
    std::string reason;
};

// The platform's hold on the file, and on the new file beside it.
struct TakenFile;
void release(TakenFile* file) noexcept;
struct Release {
    void operator()(TakenFile* file) const noexcept { release(file); }
};
using Taken = std::unique_ptr<TakenFile, Release>;

// Opens the named file once, refuses anything but a writable regular file
// before reading a byte, and takes it for this process. Throws Failure.
[[nodiscard]] Taken takeFile(const std::string& name);
// The file's size when it was taken.
[[nodiscard]] std::uint64_t takenSize(const TakenFile& file) noexcept;
// A stream of its own over the taken file, at its start. Throws Failure.
[[nodiscard]] std::FILE* openForReading(TakenFile& file);

// Creates the new file beside the taken one, to be removed on every way
// out, signals included, until it is put in place. Throws Failure.
[[nodiscard]] std::FILE* createBeside(TakenFile& file);
// Closes the stream and makes its bytes durable. Throws Failure.
void closeDurably(TakenFile& file, std::FILE* stream);
// Gives the new file what the taken one had, never more rights than it
// had; where putting in place keeps them anyway, nothing. Throws Failure.
void giveWhatTheFileHad(TakenFile& file);

// What became of the taken file since it was taken.
enum class Change { none, removedOrReplaced, changed };
[[nodiscard]] Change changeSinceTaken(const TakenFile& file);

// Puts the new file in the taken one's place; on failure the new file is
// gone. Throws Failure.
void putInPlace(TakenFile& file);
// Removes the new file, if there is one.
void discardBeside(TakenFile& file) noexcept;

}  // namespace pairsift::cli::in_place
