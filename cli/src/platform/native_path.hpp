// Names as the tool keeps them, UTF-8 strings as the command line gave
// them, and as the system takes them: on Windows UTF-16, in the \\?\ form
// where a path is too long for the plain one. Messages show names as the
// user typed them.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pairsift::cli {

// The command line's arguments after the program's name, in UTF-8.
[[nodiscard]] std::vector<std::string> commandLineArguments(int argc, char** argv);

[[nodiscard]] std::filesystem::path nativePath(const std::string& name);

// Where temporary folders go by default: $TMPDIR, else /tmp; on Windows the
// user's temporary folder (%TMP%, else %TEMP%, else the profile's), as the
// system names it, whether it exists or not.
[[nodiscard]] std::filesystem::path defaultTemporaryParent();

// A path as a message shows it, in UTF-8.
[[nodiscard]] std::string displayName(const std::filesystem::path& path);

// The named file opened to read, binary; null with errno set on failure.
[[nodiscard]] std::FILE* openFileToRead(const std::string& name);

// A message to standard error: UTF-8 to a file or a pipe; on Windows,
// UTF-16 to a console, which shows it whatever its code page.
void writeMessage(std::string_view text) noexcept;

}  // namespace pairsift::cli
