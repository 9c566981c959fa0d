// What the tool writes for its inputs: the input where the mode wants it,
// then the report or its TSV form.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "options.hpp"
#include "output_file.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/entry_forms.hpp"
#include "pairsift/list_comparison.hpp"

namespace pairsift::cli {

// crlf, lf or nul: nul with -z; `automatic` is lf when the first line end of
// the inputs, in order, is a lone LF.
[[nodiscard]] LineEnd resolveLineEnd(const Options& options, std::string_view first,
                                     std::string_view second = {}) noexcept;

struct OutputForm {
    LineEnd lineEnd = LineEnd::crlf;  // resolved; nul (-z) also ends each input record
    OutputFormat format = OutputFormat::report;
    std::array<bool, 3> sections = {true, true, true};  // for tsv and entries
    unsigned workers = 1;                               // threads for the comparison
};

// The bytes of a resolved line end, the lines' form for an output format,
// and what ends an input record.
[[nodiscard]] std::string_view lineEndText(LineEnd lineEnd) noexcept;
[[nodiscard]] LineForm lineFormOf(OutputFormat format) noexcept;
[[nodiscard]] LineBreaks lineBreaksOf(LineEnd lineEnd) noexcept;

// Each group in the report's order after the input, in both modes: its
// banner in a report, then, where its section is chosen, its lines, which
// writeLines(group) writes. `lines` counts each group's lines.
template <typename WriteLines>
void writeGroups(OutputFile& out, const OutputForm& form, const std::array<std::uint64_t, 3>& lines,
                 const WriteLines& writeLines) {
    for (const Group group : allGroups) {
        if (form.format == OutputFormat::report) {
            out.appendText(formatGroupHeader(group, lines[group], lineEndText(form.lineEnd)));
        }
        if (form.sections[group]) {
            writeLines(group);
        }
    }
    out.flush();
}

// One document holding both lists; with `withInput`, the input goes first.
void writeDocumentOutput(OutputFile& out, std::string_view input, bool withInput, const OutputForm& form);

// List 1 from every non-blank line of one text, list 2 from the other's.
void writeTwoListOutput(OutputFile& out, std::string_view text1, std::string_view text2, const OutputForm& form);

}  // namespace pairsift::cli
