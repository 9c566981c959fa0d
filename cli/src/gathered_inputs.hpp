// The inputs of a run: read into memory while they fit the budget; past it,
// named files stay where they are and streams are spooled to temporary
// files, to be compared out of core.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input_file.hpp"
#include "platform/temporary_folder.hpp"

namespace pairsift::cli {

struct GatheredInputs {
    bool outOfCore = false;
    std::vector<Bytes> bytes;                // in memory: each input whole
    std::vector<OpenInput> files;            // out of core: the files to read, in order
    std::uint64_t size = 0;                  // out of core: all inputs' bytes
    std::unique_ptr<TemporaryFolder> spool;  // holds the streams' files
};

// `names` as the command line gives them, "-" for standard input. A large
// regular file is read by up to `readers` threads. Throws ToolError.
[[nodiscard]] GatheredInputs gatherInputs(const std::vector<std::string>& names, std::uint64_t budget, unsigned readers,
                                          const std::string& temporaryDirectory);

}  // namespace pairsift::cli
