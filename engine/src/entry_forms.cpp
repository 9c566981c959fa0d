// TSV records laid out by hand, like the report's lines.
#include "pairsift/entry_forms.hpp"

#include <charconv>

namespace pairsift {

void appendTsvEscaped(std::string& out, std::string_view entry) {
    // Runs of plain bytes go in whole; most entries are one run.
    std::size_t plain = 0;
    // `plain` marks the first byte not yet copied. For a, tab, b the tab at 1 sends out a and the
    // two-character escape, plain becomes 2, and b follows after the loop.
    for (std::size_t at = 0; at < entry.size(); ++at) {
        const char byte = entry[at];
        const char* escape = nullptr;
        switch (byte) {
            case '\\':
                escape = "\\\\";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            default:
                continue;
        }
        out.append(entry.substr(plain, at - plain));
        out.append(escape, 2);
        plain = at + 1;
    }
    // After a final escaped byte `plain` equals the size, where substr gives an empty view and
    // does not throw.
    out.append(entry.substr(plain));
}

void appendTsvEntry(std::string& out, std::string_view section, std::int32_t count1, std::int32_t count2,
                    std::string_view entry) {
    // The longest count, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error goes unchecked.
    char digits[16];
    out.append(section);
    for (const std::int32_t count : {count1, count2}) {
        out.push_back('\t');
        const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
        out.append(digits, end);
    }
    out.push_back('\t');
    appendTsvEscaped(out, entry);
}

}  // namespace pairsift
