// What the tool writes for one input: the input where the mode wants it,
// then the report.
#pragma once

#include <string_view>

#include "file_io.hpp"

namespace pairsift::cli {

void writeToolOutput(OutputFile& out, std::string_view input, bool withInput);

}  // namespace pairsift::cli
