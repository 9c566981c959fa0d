// The tally of the lists' lines as a reader fetches them, one line at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "pairsift/block_cut.hpp"
#include "pairsift/entry_forms.hpp"
#include "pairsift/hash_key.hpp"
#include "pairsift/list_comparison.hpp"

namespace pairsift {

// Each line is counted in the batch it comes in (copied there, unless the
// lines lie in place for the whole run), and of a key not met before only
// its counts and its first form's bytes are kept. A reader thus holds
// neither the lists nor an index of their lines, and reads each line once.
class StreamingTally {
public:
    enum class Lines : std::uint8_t { copied, inPlace };

    // `lines` bounds the lines to come, for the table's first size.
    StreamingTally(const HashKey& key, Lines lines, std::uint64_t lineCount);
    ~StreamingTally();
    StreamingTally(const StreamingTally&) = delete;
    StreamingTally& operator=(const StreamingTally&) = delete;

    // Counts a line of List 1 or List 2. False once the table is flooded (a
    // hash that the lines defeat): nothing more is counted, and the lists
    // are to be tallied another way.
    [[nodiscard]] bool add(std::string_view line, ListOf owner);

    // The report lines of all that was added, as compareLists lays them out,
    // each group with an index of its lines or not; nothing when the table
    // was flooded.
    [[nodiscard]] std::optional<ListComparison> finish(LineForm form, std::string_view lineEnd, LineIndex index);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pairsift
