// The tool's one kind of error, and the system's reason for a failed call.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace pairsift::cli {

// Bad use of the command line, or a file that cannot be used; the tool
// prints it after "pairsift: " and exits with status 2.
class ToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What errno says of the call that just failed.
[[nodiscard]] inline std::string lastError() {
    return std::strerror(errno);
}

}  // namespace pairsift::cli
