// The memory budget, and the out-of-core plan that a budget, an input's
// size, the workers asked for and the open-file limit make.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "memory_budget.hpp"
#include "out_of_core/plan.hpp"

namespace {

using namespace pairsift::cli;

constexpr std::uint64_t KiB = 1024;
constexpr std::uint64_t MiB = KiB * 1024;
constexpr std::uint64_t GiB = MiB * 1024;

// The limit files read for the cgroups /proc/self/cgroup names: the own
// cgroup's and each parent's, v1 and v2, the root's last.
TEST(MemoryBudget, LimitFilesOfTheProcessCgroups) {
    const std::string rootV2 = "/sys/fs/cgroup/memory.max";
    const std::string rootV1 = "/sys/fs/cgroup/memory/memory.limit_in_bytes";
    struct Case {
        const char* listed;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"0::/\n", {rootV2, rootV2, rootV1}},
        {"0::/user.slice/run-1.scope\n",
         {"/sys/fs/cgroup/user.slice/run-1.scope/memory.max", "/sys/fs/cgroup/user.slice/memory.max", rootV2, rootV2,
          rootV1}},
        {"4:memory:/job/small\n3:cpuset:/\n1:name=systemd:/\n",
         {"/sys/fs/cgroup/memory/job/small/memory.limit_in_bytes", "/sys/fs/cgroup/memory/job/memory.limit_in_bytes",
          rootV1, rootV2, rootV1}},
        {"7:cpu,memory:/a\n", {"/sys/fs/cgroup/memory/a/memory.limit_in_bytes", rootV1, rootV2, rootV1}},
        {"5:memoryx:/a\nno colons\n", {rootV2, rootV1}},
        {"", {rootV2, rootV1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cgroupLimitFiles(c.listed), c.files) << c.listed;
    }
}

TEST(MemoryBudget, HalfOfTheLeastLimitUnlessAsked) {
    const MemoryLimits limits{16 * GiB, 2 * GiB};
    EXPECT_EQ(memoryBudget(std::nullopt, limits), GiB);
    EXPECT_EQ(memoryBudget(std::nullopt, {16 * GiB, 0}), 8 * GiB);
    EXPECT_EQ(memoryBudget(MemorySize{4096, false}, limits), 4096U);
    // A percentage is of physical memory, whatever the cgroup allows.
    EXPECT_EQ(memoryBudget(MemorySize{50, true}, {200 * MiB, MiB}), 100 * MiB);
}

// Under an address-space limit that leaves less than twice one worker's
// estimated need, a run starts with one worker; otherwise with all asked.
TEST(MemoryBudget, OneWorkerWhereTheAddressSpaceIsTight) {
    EXPECT_EQ(workersWithinAddressSpace(16, 100 * MiB, UINT64_MAX), 16U);
    EXPECT_EQ(workersWithinAddressSpace(16, 100 * MiB, 200 * MiB), 16U);
    EXPECT_EQ(workersWithinAddressSpace(16, 100 * MiB, 200 * MiB - 2), 1U);
    EXPECT_EQ(workersWithinAddressSpace(4, 1, 0), 1U);
    const std::string sample = "abc\nabc\nabc\n";  // 3 bytes a line, with the empty last line
    EXPECT_EQ(needOfText(3000, sample), needOf(3000, 1001));
}

// Workers are cut to what the budget affords (8 MiB each) and the input
// keeps busy; partitions to the open files beside 48 spared; every buffer
// within its bounds.
TEST(OutOfCorePlan, SizesFromBudgetInputWorkersAndOpenFiles) {
    struct Case {
        std::uint64_t budget, bytes;
        unsigned asked;
        std::size_t openFiles;
        unsigned workers;
        std::uint64_t partBudget;
        unsigned maxPartitions, firstPartitions;
        std::uint64_t pieceSize, writeBuffer, copyBuffer;
    };
    const Case cases[] = {
        {GiB, 10 * GiB, 8, 1024, 8, 128 * MiB, 512, 512, 8 * MiB, MiB, 4 * MiB},
        {16 * MiB, 100 * MiB, 8, 64, 2, 8 * MiB, 16, 16, 512 * KiB, 512 * KiB, 4 * MiB},
        {4096, MiB, 4, 20, 1, 16 * KiB, 2, 2, 64 * KiB, 4 * KiB, 64 * KiB},
        {GiB, 100 * KiB, 8, 1024, 1, GiB, 512, 1, 8 * MiB, MiB, 4 * MiB},
        {256 * MiB, 40 * GiB, 64, 4096, 16, 16 * MiB, 512, 512, MiB, MiB, 4 * MiB},
    };
    for (const Case& c : cases) {
        const Plan plan = planFor(c.budget, c.bytes, c.asked, c.openFiles);
        SCOPED_TRACE(std::to_string(c.budget) + " for " + std::to_string(c.bytes));
        EXPECT_EQ(plan.workers, c.workers);
        EXPECT_EQ(plan.partBudget, c.partBudget);
        EXPECT_EQ(plan.freeFiles, c.openFiles > 48 ? c.openFiles - 48 : 0);
        EXPECT_EQ(plan.maxPartitions, c.maxPartitions);
        EXPECT_EQ(plan.firstPartitions, c.firstPartitions);
        EXPECT_EQ(plan.pieceSize, c.pieceSize);
        EXPECT_EQ(plan.writeBuffer, c.writeBuffer);
        EXPECT_EQ(plan.copyBuffer, c.copyBuffer);
    }
}

// What a partition needs against what it may have, and how many partitions
// a need takes.
TEST(OutOfCorePlan, FitsAndPartitionsFor) {
    const Plan plan = planFor(64 * MiB, 10 * GiB, 1, 1024);
    EXPECT_TRUE(plan.fits(32 * MiB - 96, 1));
    EXPECT_FALSE(plan.fits(32 * MiB, 1));
    EXPECT_EQ(plan.partitionsFor(0), 1U);
    EXPECT_EQ(plan.partitionsFor(64 * MiB - 1), 1U);
    EXPECT_EQ(plan.partitionsFor(64 * MiB), 2U);
    EXPECT_EQ(plan.partitionsFor(UINT64_MAX), 512U);
    EXPECT_EQ(plan.readerBuffer(0), MiB);
    EXPECT_EQ(plan.readerBuffer(1000000), 4096U);
}

// The in-memory estimate keeps its input within the budget for every line
// length, uses much of a large one, and gives nothing when the budget holds
// not one line.
TEST(OutOfCorePlan, BytesInMemoryFitTheBudget) {
    for (const std::size_t length : {std::size_t{1}, std::size_t{8}, std::size_t{100}, std::size_t{5000}}) {
        std::string sample;
        for (int line = 0; line < 50; ++line) {
            sample += std::string(length, 'x') + "\n";
        }
        for (const std::uint64_t budget : {std::uint64_t{97}, 4 * KiB, 100 * MiB, 64 * GiB}) {
            const std::uint64_t bytes = bytesInMemory(budget, sample);
            const std::uint64_t lines = bytes / (length + 1) + 1;
            EXPECT_LE(needOf(bytes, lines), budget + 2 * (length + 1)) << length << " " << budget;
            if (budget >= 100 * MiB) {
                EXPECT_GT(needOf(bytes, lines), budget / 2) << length << " " << budget;
            }
        }
    }
    EXPECT_EQ(bytesInMemory(96, "a\n"), 0U);
}

}  // namespace
