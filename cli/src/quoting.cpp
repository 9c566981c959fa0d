// Shell-style quoting of names in messages.
#include "quoting.hpp"

#include <cstdio>

namespace pairsift::cli {

namespace {

// Builds one shell word in a single pass: ordinary bytes are copied inside single quotes, and the
// quotes are closed and reopened around a quote or a run of control bytes.
bool isControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

void appendEscaped(std::string& out, unsigned char byte) {
    switch (byte) {
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\v':
            out += "\\v";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            char octal[5];
            // Three digits, so that a digit that follows is not read as part of the escape: 0x1B
            // gives \033. With the backslash and the final null that fills the five bytes.
            std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(byte));
            out += octal;
        }
    }
}

}  // namespace

std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\'') {
            out += "'\\''";
            ++at;
        } else if (isControl(byte)) {
            // Close the quote, write a run of controls as $'...', reopen.
            out += "'$'";
            // One $'...' holds the whole run: a, newline, tab, b comes out as 'a'$'\n\t''b'.
            for (; at < text.size() && isControl(static_cast<unsigned char>(text[at])); ++at) {
                appendEscaped(out, static_cast<unsigned char>(text[at]));
            }
            out += "''";
        } else {
            // Bytes from 0x80 up, as in UTF-8 text, pass unchanged.
            out += text[at];
            ++at;
        }
    }
    out += "'";
    return out;
}

}  // namespace pairsift::cli
