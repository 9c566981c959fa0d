#include "out_of_core/plan.hpp"

#include <algorithm>

#include "pairsift/document_lines.hpp"
#include "pairsift/parallel_comparison.hpp"

namespace pairsift::cli {
namespace {

constexpr std::uint64_t bytesPerLine = 96;
constexpr std::uint64_t mostPartitions = 512;
// Files kept for the standard streams, the input, the workers' own files.
constexpr std::size_t filesSpared = 48;
// A worker costs its stack and buffers beside its share of the budget.
constexpr std::uint64_t minWorkerBudget = std::uint64_t{8} << 20;
// A partition's budget at the least: a budget of a few bytes must not make
// files by the thousand.
constexpr std::uint64_t minPartBudget = std::uint64_t{16} << 10;
constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;

std::size_t clampedSize(std::uint64_t value, std::uint64_t least, std::uint64_t most) noexcept {
    return static_cast<std::size_t>(std::clamp(value, least, most));
}

}  // namespace

std::uint64_t needOf(std::uint64_t bytes, std::uint64_t lines) noexcept {
    return 2 * bytes + lines * bytesPerLine;
}

std::uint64_t needOfText(std::uint64_t bytes, std::string_view sample) noexcept {
    return needOf(bytes, bytes / meanLineLength(sample) + 1);
}

std::uint64_t bytesInMemory(std::uint64_t budget, std::string_view sample) noexcept {
    const std::uint64_t lineLength = meanLineLength(sample);
    // needOf(bytes, bytes / lineLength + 1) <= budget, without overflow.
    if (budget <= bytesPerLine) {
        return 0;
    }
    return (budget - bytesPerLine) / (2 * lineLength + bytesPerLine) * lineLength;
}

unsigned Plan::partitionsFor(std::uint64_t need) const noexcept {
    return static_cast<unsigned>(std::clamp<std::uint64_t>(need / partBudget + 1, 1, maxPartitions));
}

std::size_t Plan::readerBuffer(std::size_t readers) const noexcept {
    return clampedSize(budget / (4 * std::max<std::uint64_t>(readers, 1)), 4096, mebibyte);
}

Plan planFor(std::uint64_t budget, std::uint64_t bytes, unsigned workers, std::size_t openFiles) noexcept {
    Plan plan;
    plan.budget = budget;
    const std::uint64_t affordable = std::max<std::uint64_t>(budget / minWorkerBudget, 1);
    plan.workers = static_cast<unsigned>(
        std::min<std::uint64_t>(usefulWorkers(static_cast<std::size_t>(bytes), workers), affordable));
    plan.partBudget = std::max(budget / plan.workers, minPartBudget);
    plan.freeFiles = std::max(openFiles, filesSpared) - filesSpared;
    plan.maxPartitions = static_cast<unsigned>(std::clamp<std::uint64_t>(plan.freeFiles, 2, mostPartitions));
    plan.sampleBytes = std::max<std::uint64_t>(budget / 16, minPartBudget);
    // A worker holds a piece's bytes, its records and their index at once.
    plan.pieceSize = std::clamp<std::uint64_t>(budget / (16 * std::uint64_t{plan.workers}), 64 << 10, 8 * mebibyte);
    plan.writeBuffer = clampedSize(plan.partBudget / 16, 4096, mebibyte);
    plan.copyBuffer = clampedSize(budget / 4, 1 << 16, 4 * mebibyte);
    // Lines of about 8 bytes at the least: few partitions too many cost
    // little, one too few costs a second cut.
    plan.firstPartitions = plan.partitionsFor(needOf(bytes, bytes / 8));
    return plan;
}

}  // namespace pairsift::cli
