// Windows takes names in UTF-16. The arguments come from the wide command
// line, so that no name passes through the ANSI code page.
#include <windows.h>

#include <shellapi.h>

#include "platform/native_path.hpp"

namespace pairsift::cli {
namespace {

// Past this a path needs the \\?\ form, unless the system is set to take
// long paths (a folder's own limit is 12 less than MAX_PATH).
constexpr std::size_t plainPathLimit = MAX_PATH - 12;

// The first call only measures and the second fills. Both get the explicit length, so no
// terminating null is needed or counted. MultiByteToWideChar takes a length of 0 as an error,
// hence the early return. With flags 0, malformed UTF-8 turns into U+FFFD instead of failing.
std::wstring wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring converted(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), size);
    return converted;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string converted(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), converted.data(), size, nullptr,
                        nullptr);
    return converted;
}

}  // namespace

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* const arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> converted;
    for (int at = 1; at < count; ++at) {
        converted.push_back(narrow(arguments[at]));
    }
    // The array and its strings are one block, so this single call frees them, once the loop has
    // copied each argument.
    LocalFree(arguments);
    return converted;
}

std::filesystem::path nativePath(const std::string& name) {
    std::wstring path = wide(name);
    // Lengths count UTF-16 units: with MAX_PATH at 260, a path of 247 stays as it is and one of
    // 248 goes on to get the prefix, unless it has it already.
    if (path.size() < plainPathLimit || path.rfind(L"\\\\?\\", 0) == 0) {
        return path;
    }
    // The prefix turns off the system's own tidying of a path, so relative parts, dots and forward
    // slashes must be resolved first. This call returns the room needed with the null, the next
    // one the length without it: 301, then 300. A length that reaches size means the full path
    // grew in between, and the name then goes on as given.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = size > 0 ? GetFullPathNameW(path.c_str(), size, full.data(), nullptr) : 0;
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    // \\server\share\... becomes \\?\UNC\server\share\...
    return full.rfind(L"\\\\", 0) == 0 ? L"\\\\?\\UNC\\" + full.substr(2) : L"\\\\?\\" + full;
}

std::filesystem::path defaultTemporaryParent() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length > folder.size()) {
        folder.resize(length);
        length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    }
    // Cuts off the null and the unused room; a failed call (length 0) or a second result that
    // still does not fit leaves the folder empty.
    folder.resize(length < folder.size() ? length : 0);
    return nativePath(displayName(folder));
}

std::string displayName(const std::filesystem::path& path) {
    return narrow(path.native());
}

std::FILE* openFileToRead(const std::string& name) {
    return _wfopen(nativePath(name).c_str(), L"rb");
}

void writeMessage(std::string_view text) noexcept {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode succeeds only for a console, so a file or a pipe falls through to the plain
    // bytes below.
    if (error != INVALID_HANDLE_VALUE && error != nullptr && GetConsoleMode(error, &mode) != 0) {
        try {
            const std::wstring converted = wide(text);
            DWORD written = 0;
            WriteConsoleW(error, converted.data(), static_cast<DWORD>(converted.size()), &written, nullptr);
            return;
        } catch (...) {  // NOLINT(bugprone-empty-catch): out of memory, the bytes as they are
        }
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

}  // namespace pairsift::cli
