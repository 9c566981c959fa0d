// The texts of the report: section banners and entry lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pairsift {

// Appended after every piece written to the document.
inline constexpr std::string_view crlf = "\r\n";

inline constexpr std::string_view listOneTitle = "   LIST 1 ONLY";
inline constexpr std::string_view listTwoTitle = "   LIST 2 ONLY";

// None of these pieces ends with a line end; the writer adds it. A banner's
// lines are joined by `lineEnd`: crlf in the editor.
[[nodiscard]] std::string formatCommonHeader(std::uint64_t count, std::string_view lineEnd = crlf);
[[nodiscard]] std::string formatListHeader(std::string_view title, std::uint64_t count,
                                           std::string_view lineEnd = crlf);
[[nodiscard]] std::string formatSingleEntry(std::int32_t count, std::string_view display);
[[nodiscard]] std::string formatCommonEntry(std::int32_t count1, std::int32_t count2, std::string_view display);

// The same entry lines appended to an existing buffer, so the comparison can
// lay out a million lines without a string each.
void appendSingleEntry(std::string& out, std::int32_t count, std::string_view display);
void appendCommonEntry(std::string& out, std::int32_t count1, std::int32_t count2, std::string_view display);

// The same entry lines written at `out`, which has room for
// entryFieldsMost bytes and the display's; each returns where its line ends.
char* writeSingleEntry(char* out, std::int32_t count, std::string_view display) noexcept;
char* writeCommonEntry(char* out, std::int32_t count1, std::int32_t count2, std::string_view display) noexcept;

// The most an entry line adds to its text: two fields of eleven digits,
// their spaces and the separator.
inline constexpr std::size_t entryFieldsMost = 32;

// Appends what write(at) lays out from `at` in room for `most` bytes; it
// returns where it stopped.
template <typename Write>
void appendWritten(std::string& out, std::size_t most, const Write& write) {
    const std::size_t start = out.size();
    out.resize(start + most);
    char* const end = write(out.data() + start);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// What an entry line adds to its text while its counts have at most two
// digits (a longer count adds its extra digits): the size to reserve.
inline constexpr std::size_t commonEntryFields = 10;  // "  1   1   "
inline constexpr std::size_t singleEntryFields = 6;   // " 02   "

}  // namespace pairsift
