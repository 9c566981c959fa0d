// The first cut of the input into partition files, on all the workers at
// once.
#pragma once

#include <cstdint>
#include <vector>

#include "input_file.hpp"
#include "out_of_core/key_sample.hpp"
#include "out_of_core/partition_files.hpp"
#include "pairsift/document_lines.hpp"
#include "progress_line.hpp"

namespace pairsift::cli {

// The lines of List 1 and List 2 of `files` (one document, or the two
// lists' files) into `writer`'s partitions, in document order within each,
// their keys offered to `sample`. Each worker takes pieces of `pieceSize`
// bytes. Throws ToolError.
void splitInPieces(const std::vector<const OpenInput*>& files, LineBreaks breaks, std::uint64_t pieceSize,
                   unsigned workers, PartitionWriter& writer, KeySample& sample, ProgressLine& progress);

}  // namespace pairsift::cli
