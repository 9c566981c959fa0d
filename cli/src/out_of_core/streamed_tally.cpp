/*
 * Tallies a partition too large for memory by sorting one block of lines at a time and merging it
 * into the entries held so far. Memory thus grows with the distinct keys and not with their
 * repeats. Both sides of the merge are in folded order, which the result keeps for the next block.
 */
#include "out_of_core/streamed_tally.hpp"

#include <cstdint>
#include <iterator>

#include "pairsift/case_folding.hpp"
#include "pairsift/limit_error.hpp"
#include "pairsift/list_comparison.hpp"

namespace pairsift::cli {
namespace {

// One block's sorted tally merged into the entries so far.
std::vector<HeldEntry> mergedWith(std::vector<HeldEntry>& entries, const TallyEntries& block) {
    std::vector<HeldEntry> merged;
    merged.reserve(entries.size());
    auto before = entries.begin();
    const auto keepBefore = [&] { merged.push_back(std::move(*before++)); };
    for (const TallyEntry& entry : block) {
        // Held entries below the block's entry go first; what `before` then points at is either
        // its equal or the place to insert in front of.
        while (before != entries.end() && lessNoCase(before->display, entry.display)) {
            keepBefore();
        }
        if (before == entries.end() || !equalNoCase(before->display, entry.display)) {
            merged.push_back(HeldEntry{std::string(entry.display), entry.count1, entry.count2});
            continue;
        }
        // The earlier display stands unless only List 2 had it.
        if (before->count1 == 0 && entry.count1 > 0) {
            before->display.assign(entry.display);
        }
        // The sums are 64-bit, so adding a block's count to a held one cannot overflow before the
        // check below.
        before->count1 += entry.count1;
        before->count2 += entry.count2;
        if (before->count1 > INT32_MAX || before->count2 > INT32_MAX) {
            throw LimitError();
        }
        keepBefore();
    }
    // Held entries above the block's last key are moved over unchanged.
    merged.insert(merged.end(), std::make_move_iterator(before), std::make_move_iterator(entries.end()));
    return merged;
}

}  // namespace

std::vector<HeldEntry> streamedTally(const TemporaryFolder& folder, const Part& part, std::size_t blockSize,
                                     const HashKey& key) {
    std::vector<HeldEntry> entries;
    LineList lists[2];
    std::size_t held = 0;
    const auto absorb = [&] {
        // The merge copies new displays into strings of their own, so the lists can be emptied
        // straight after.
        entries = mergedWith(entries, sortedTally(lists[0], lists[1], key));
        lists[0] = LineList();
        lists[1] = LineList();
        held = 0;
    };
    forEachRecord(folder, part, blockSize, [&](const LineRecord& record) {
        lists[record.list == ListOf::list1 ? 0 : 1].push_back(record.line);
        held += record.line.size();
        // Only line bytes are counted, and the line that reaches the limit still joins the block,
        // so a block may exceed blockSize by part of a line.
        if (held >= blockSize) {
            absorb();
        }
    });
    // The last block seldom fills up, so what is left is merged here.
    absorb();
    return entries;
}

}  // namespace pairsift::cli
