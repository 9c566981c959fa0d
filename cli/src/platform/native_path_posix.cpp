// POSIX systems take names as bytes.
#include "platform/native_path.hpp"

#include <cstdlib>

namespace pairsift::cli {

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path nativePath(const std::string& name) {
    return name;
}

std::filesystem::path defaultTemporaryParent() {
    // A TMPDIR that is set is the user's choice, used or refused as -T is,
    // never passed over for /tmp unsaid.
    const char* const chosen = std::getenv("TMPDIR");
    return chosen != nullptr && *chosen != '\0' ? std::filesystem::path(chosen) : std::filesystem::path("/tmp");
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
