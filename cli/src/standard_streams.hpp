// Standard input and output as the tool uses them.
#pragma once

namespace pairsift::cli {

// Bytes pass unchanged: on Windows the C runtime would turn LF into CR LF
// and stop at a Ctrl+Z unless the streams are binary. Nothing elsewhere.
void useBinaryStandardStreams() noexcept;

// Whether standard error is a terminal, where a progress line belongs.
[[nodiscard]] bool standardErrorIsTerminal() noexcept;

}  // namespace pairsift::cli
