// Banners and entry lines, laid out by hand: a string stream per line is far
// too slow for a million entries, and the digits come out the same.
#include "pairsift/report_layout.hpp"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "short_copy.hpp"

namespace pairsift {
namespace {

constexpr std::string_view rule = "=====================";
constexpr std::string_view commonTitle = "     COMMON (";
constexpr std::string_view commonHeading = " L1  L2";
constexpr std::string_view commonUnderline = "---------";
constexpr std::string_view listHeading = "  #";
constexpr std::string_view listUnderline = "-----";
constexpr std::string_view separator = "   ";

template <typename Number>
void appendDecimal(std::string& out, Number value) {
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    static_cast<void>(error);  // 24 chars hold any 64-bit number
    out.append(digits.data(), end);
}

char* writeSpaces(char* out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        *out++ = ' ';
    }
    return out;
}

// A count of 1 gets the narrow field, any other the zero-filled field of two;
// wider numbers are written whole. The space before the field is `lead`
// for 1 and one less otherwise.
char* writeCountField(char* out, std::int32_t count, std::size_t lead) noexcept {
    if (count == 1) {
        out = writeSpaces(out, lead);
        *out++ = '1';
        return out;
    }
    out = writeSpaces(out, lead - 1);
    if (count >= 0 && count <= 9) {  // the only numbers narrower than two characters
        *out++ = '0';
    }
    return std::to_chars(out, out + 11, count).ptr;  // 11 chars hold any 32-bit number
}

char* writeDisplay(char* out, std::string_view display) noexcept {
    out = writeSpaces(out, separator.size());
    detail::copyShort(out, display.data(), display.size());
    return out + display.size();
}

// Two empty lines, the rule, the title with its count, the rule, the
// heading and its underline; a line end between lines, none after the last.
std::string banner(std::string_view title, std::uint64_t count, std::string_view heading, std::string_view underline,
                   std::string_view lineEnd) {
    std::string text;
    text.reserve(7 * lineEnd.size() + 2 * rule.size() + title.size() + 24 + heading.size() + underline.size());
    text.append(lineEnd).append(lineEnd).append(rule).append(lineEnd).append(title);
    appendDecimal(text, count);
    text.push_back(')');
    text.append(lineEnd).append(rule).append(lineEnd).append(heading).append(lineEnd).append(underline);
    return text;
}

}  // namespace

std::string formatCommonHeader(std::uint64_t count, std::string_view lineEnd) {
    return banner(commonTitle, count, commonHeading, commonUnderline, lineEnd);
}

std::string formatListHeader(std::string_view title, std::uint64_t count, std::string_view lineEnd) {
    std::string fullTitle(title);
    fullTitle.append(" (");
    return banner(fullTitle, count, listHeading, listUnderline, lineEnd);
}

char* writeSingleEntry(char* out, std::int32_t count, std::string_view display) noexcept {
    return writeDisplay(writeCountField(out, count, 2), display);
}

char* writeCommonEntry(char* out, std::int32_t count1, std::int32_t count2, std::string_view display) noexcept {
    return writeDisplay(writeCountField(writeCountField(out, count1, 2), count2, 3), display);
}

void appendSingleEntry(std::string& out, std::int32_t count, std::string_view display) {
    appendWritten(out, entryFieldsMost + display.size(),
                  [&](char* at) { return writeSingleEntry(at, count, display); });
}

void appendCommonEntry(std::string& out, std::int32_t count1, std::int32_t count2, std::string_view display) {
    appendWritten(out, entryFieldsMost + display.size(),
                  [&](char* at) { return writeCommonEntry(at, count1, count2, display); });
}

std::string formatSingleEntry(std::int32_t count, std::string_view display) {
    std::string line;
    appendSingleEntry(line, count, display);
    return line;
}

std::string formatCommonEntry(std::int32_t count1, std::int32_t count2, std::string_view display) {
    std::string line;
    appendCommonEntry(line, count1, count2, display);
    return line;
}

}  // namespace pairsift
