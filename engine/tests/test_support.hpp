// Small helpers shared by the engine tests.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pairsift/line_list.hpp"

namespace pairsift::test {

// Converts between string vectors and LineList in order, and supplies file contents and literals
// byte for byte.
inline std::vector<std::string> toStrings(const LineList& list) {
    return {list.begin(), list.end()};
}

inline LineList toList(const std::vector<std::string>& lines) {
    LineList list;
    for (const std::string& line : lines) {
        list.push_back(line);
    }
    return list;
}

inline std::string readFile(const std::string& path) {
    // Binary mode keeps CR LF as stored; a file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A literal with embedded NUL bytes.
template <std::size_t N>
std::string bytes(const char (&text)[N]) {
    // N counts the closing NUL, so "a\0b" gives 4 - 1 = 3 bytes.
    return std::string(text, N - 1);
}

}  // namespace pairsift::test
