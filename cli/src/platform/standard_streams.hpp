// Standard input and output as the tool uses them.
#pragma once

#include <cstddef>

namespace pairsift::cli {

// Bytes pass unchanged: on Windows the C runtime would turn LF into CR LF
// and stop at a Ctrl+Z unless the streams are binary. Nothing elsewhere.
void useBinaryStandardStreams() noexcept;

// Descriptors 0, 1 and 2 that the tool was started without get /dev/null,
// so that no file it opens takes their numbers; standard input is then
// refused where it is named. Call it first.
void keepStandardStreamsOpen() noexcept;
[[nodiscard]] bool standardInputWasClosed() noexcept;

// Room for the temporary files that a run out of core keeps open at once:
// the soft limit raised to the hard one on POSIX systems; on Windows, the C
// runtime's streams past its default 512.
void allowManyOpenFiles() noexcept;

// How many files the process may have open at once.
[[nodiscard]] std::size_t openFilesAllowed() noexcept;

// Whether standard error is a terminal, where a progress line belongs.
[[nodiscard]] bool standardErrorIsTerminal() noexcept;

}  // namespace pairsift::cli
