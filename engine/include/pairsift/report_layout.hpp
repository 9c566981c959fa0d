// The texts of the report: section banners and entry lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pairsift {

// Appended after every piece written to the document.
inline constexpr std::string_view crlf = "\r\n";

inline constexpr std::string_view listOneTitle = "   LIST 1 ONLY";
inline constexpr std::string_view listTwoTitle = "   LIST 2 ONLY";

// None of these pieces ends with a line end; the writer adds crlf.
[[nodiscard]] std::string formatCommonHeader(std::uint64_t count);
[[nodiscard]] std::string formatListHeader(std::string_view title, std::uint64_t count);
[[nodiscard]] std::string formatSingleEntry(std::int32_t count, std::string_view display);
[[nodiscard]] std::string formatCommonEntry(std::int32_t count1, std::int32_t count2, std::string_view display);

// The same entry lines appended to an existing buffer, so the comparison can
// lay out a million lines without a string each.
void appendSingleEntry(std::string& out, std::int32_t count, std::string_view display);
void appendCommonEntry(std::string& out, std::int32_t count1, std::int32_t count2, std::string_view display);

}  // namespace pairsift
