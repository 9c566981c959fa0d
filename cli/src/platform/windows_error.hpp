// The system's text for a Windows error code.
#pragma once

#include <windows.h>

#include <string>

namespace pairsift::cli {

// Strips the line end and full stop from the system's text, so that it fits inside a longer
// message, and falls back to the number, as in "error 12345".
inline std::string systemError(DWORD code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    // A failed call returns 0, which leaves this empty.
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "error " + std::to_string(code) : message;
}

}  // namespace pairsift::cli
