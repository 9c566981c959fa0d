// What the tool writes for its inputs: the input where the mode wants it,
// then the report or its TSV form.
#pragma once

#include <array>
#include <string_view>

#include "options.hpp"
#include "output_file.hpp"
#include "pairsift/document_lines.hpp"
#include "pairsift/entry_forms.hpp"

namespace pairsift::cli {

// The text as the editor holds it: a leading UTF-8 byte-order mark is kept
// outside the text.
[[nodiscard]] std::string_view withoutByteOrderMark(std::string_view bytes) noexcept;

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

// One document holding both lists; with `withInput`, the input goes first.
void writeDocumentOutput(OutputFile& out, std::string_view input, bool withInput, const OutputForm& form);

// List 1 from every non-blank line of one text, list 2 from the other's.
void writeTwoListOutput(OutputFile& out, std::string_view text1, std::string_view text2, const OutputForm& form);

}  // namespace pairsift::cli
