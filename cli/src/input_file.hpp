// Reading an input whole: a named file, a pipe, or standard input.
#pragma once

#include <cstdio>
#include <string>

#include "pairsift/large_allocator.hpp"

namespace pairsift::cli {

// A whole input in memory; huge pages where the system has them.
using Bytes = std::basic_string<char, std::char_traits<char>, LargeAllocator<char>>;

// `name` is the stream's name in messages, already quoted where needed.
[[nodiscard]] Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize = 0);

// The file named, opened as given (a pipe, /dev/fd/N or <(...) too).
[[nodiscard]] Bytes readFile(const std::string& name);

}  // namespace pairsift::cli
