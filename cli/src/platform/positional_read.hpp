// Reading at an offset of an open file, leaving its position alone, so
// that several threads can read one file at once.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pairsift::cli {

// What tells that an open file changed: its size and its times.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
[[nodiscard]] FileStamp stampOf(std::FILE* file) noexcept;

// Reads `count` bytes at `offset` into `into`; fewer only at the end of the
// file. Throws ToolError ("cannot read NAME: ...").
[[nodiscard]] std::size_t readAt(std::FILE* file, char* into, std::size_t count, std::uint64_t offset,
                                 const std::string& name);

}  // namespace pairsift::cli
