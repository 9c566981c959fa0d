// Banners and entry lines, laid out by hand: a string stream per line is far
// too slow for a million entries, and the digits come out the same.
#include "pairsift/report_layout.hpp"

#include <array>
#include <charconv>
#include <cstddef>

namespace pairsift {
namespace {

constexpr std::string_view bannerOpening = "\r\n\r\n=====================\r\n";
constexpr std::string_view bannerRule = "\r\n=====================";
constexpr std::string_view commonTitle = "     COMMON (";
constexpr std::string_view commonHeading = "\r\n L1  L2\r\n---------";
constexpr std::string_view listHeading = "\r\n  #\r\n-----";
constexpr std::string_view separator = "   ";

template <typename Number>
void appendDecimal(std::string& out, Number value) {
    std::array<char, 24> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    static_cast<void>(error);  // 24 chars hold any 64-bit number
    out.append(digits.data(), end);
}

// A count of 1 gets the narrow field, any other the zero-filled field of two;
// wider numbers are written whole. The space before the field is `lead`
// for 1 and one less otherwise.
void appendCountField(std::string& out, std::int32_t count, std::size_t lead) {
    if (count == 1) {
        out.append(lead, ' ');
        out.push_back('1');
        return;
    }
    out.append(lead - 1, ' ');
    if (count >= 0 && count <= 9) {  // the only numbers narrower than two characters
        out.push_back('0');
    }
    appendDecimal(out, count);
}

std::string banner(std::string_view title, std::uint64_t count, std::string_view heading) {
    std::string text;
    text.reserve(bannerOpening.size() + title.size() + 24 + bannerRule.size() + heading.size());
    text.append(bannerOpening);
    text.append(title);
    appendDecimal(text, count);
    text.push_back(')');
    text.append(bannerRule);
    text.append(heading);
    return text;
}

}  // namespace

std::string formatCommonHeader(std::uint64_t count) {
    return banner(commonTitle, count, commonHeading);
}

std::string formatListHeader(std::string_view title, std::uint64_t count) {
    std::string fullTitle(title);
    fullTitle.append(" (");
    return banner(fullTitle, count, listHeading);
}

void appendSingleEntry(std::string& out, std::int32_t count, std::string_view display) {
    appendCountField(out, count, 2);
    out.append(separator);
    out.append(display);
}

void appendCommonEntry(std::string& out, std::int32_t count1, std::int32_t count2, std::string_view display) {
    appendCountField(out, count1, 2);
    appendCountField(out, count2, 3);
    out.append(separator);
    out.append(display);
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
