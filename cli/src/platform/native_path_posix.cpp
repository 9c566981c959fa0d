// POSIX systems take names as bytes.
#include "platform/native_path.hpp"

#include <system_error>

namespace pairsift::cli {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path nativePath(const std::string& name) {
    return name;
}

// temp_directory_path reports through the error code here instead of throwing, and fails when the
// folder named by the environment is missing or is no folder; /tmp then stands in, itself
// unchecked.
std::filesystem::path defaultTemporaryParent() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : base;
}

std::string displayName(const std::filesystem::path& path) {
    return path.string();
}

std::FILE* openFileToRead(const std::string& name) {
    return std::fopen(name.c_str(), "rb");
}

// The view need not end in a null, so fwrite goes by its length.
void writeMessage(std::string_view text) noexcept {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace pairsift::cli
