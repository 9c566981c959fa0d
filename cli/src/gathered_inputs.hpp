// The inputs of a run, the one place that decides how it compares: read
// into memory while they fit the budget; past it, named files stay where
// they are and streams are spooled to temporary files, to be compared out
// of core. --in-place's file is judged the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "in_place/in_place.hpp"
#include "input_file.hpp"
#include "platform/temporary_folder.hpp"

namespace pairsift::cli {

struct GatheredInputs {
    bool outOfCore = false;
    std::vector<Bytes> bytes;                // in memory: each input whole
    std::vector<OpenInput> files;            // out of core: the files to read, in order
    std::uint64_t size = 0;                  // out of core: all inputs' bytes
    std::unique_ptr<TemporaryFolder> spool;  // holds the streams' files

    // The inputs' first line end, in order ("\r", "\n", or empty for none):
    // what --eol=auto goes by. Reads the files out of core as far as it.
    [[nodiscard]] std::string firstLineEnd() const;
    // The files out of core, in order, for the run to read.
    [[nodiscard]] std::vector<const OpenInput*> filesToRead() const;
};

// `names` as the command line gives them, "-" for standard input. A large
// regular file is read by up to `readers` threads. Throws ToolError.
[[nodiscard]] GatheredInputs gatherInputs(const std::vector<std::string>& names, std::uint64_t budget, unsigned readers,
                                          const std::string& temporaryDirectory);

// --in-place's file, taken already: in memory, or read through a stream of
// the taken file, so that replace() refuses a file that changed meanwhile.
[[nodiscard]] GatheredInputs gatherInPlace(const InPlaceFile& file, std::uint64_t budget);

}  // namespace pairsift::cli
