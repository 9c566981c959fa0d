// libFuzzer target: any bytes as a document, through the whole command and
// the tool's --document output, checked for the report's properties.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input_file.hpp"
#include "pairsift/comparison_run.hpp"
#include "report_properties.hpp"
#include "tool_output.hpp"

namespace {

[[noreturn]] void fail(const std::string& problem) {
    std::fprintf(stderr, "property violated: %s\n", problem.c_str());
    std::abort();
}

std::string documentModeOutput(std::string_view document) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    {
        pairsift::cli::OutputFile out(memory, "memory");
        pairsift::cli::writeDocumentOutput(out, document, true, pairsift::cli::OutputForm{});
    }
    std::fclose(memory);
    std::string output(buffer, size);
    std::free(buffer);
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    const std::string report = pairsift::reportFor(document);
    if (const std::string problem = pairsift::check::reportProblems(document, report); !problem.empty()) {
        fail(problem);
    }
    if (pairsift::reportForCopiedLines(document) != report) {
        fail("the lines fetched as copies one at a time give another report");
    }
    // The tool, like the editor, keeps a leading byte-order mark outside the text.
    const std::string_view text = pairsift::cli::withoutByteOrderMark(document);
    const std::string textReport = text.size() == document.size() ? report : pairsift::reportFor(text);
    if (documentModeOutput(document) != std::string(document) + textReport) {
        fail("--document output is not the input followed by the report");
    }
    return 0;
}
