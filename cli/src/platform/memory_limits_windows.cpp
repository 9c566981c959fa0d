// Physical memory on Windows, and the least of the process's address space
// and the memory limits of the job object it runs in, if any: the twin of
// the cgroup rule.
#include <windows.h>

#include <algorithm>

#include "platform/memory_limits.hpp"

namespace pairsift::cli {
namespace {

void keepLeast(std::uint64_t& limit, std::uint64_t other) noexcept {
    if (other > 0) {
        limit = limit > 0 ? std::min(limit, other) : other;
    }
}

}  // namespace

MemoryLimits memoryLimits() {
    MemoryLimits limits;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) != 0) {
        limits.physical = status.ullTotalPhys;
        limits.limit = status.ullTotalVirtual;  // 2 GiB or so for a 32-bit process
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    if (QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr) != 0) {
        const DWORD flags = job.BasicLimitInformation.LimitFlags;
        if ((flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) != 0) {
            keepLeast(limits.limit, job.ProcessMemoryLimit);
        }
        if ((flags & JOB_OBJECT_LIMIT_JOB_MEMORY) != 0) {
            keepLeast(limits.limit, job.JobMemoryLimit);
        }
    }
    return limits;
}

// The job object's limit is in the budget already; the address space of a
// 32-bit process is what GlobalMemoryStatusEx reports as its total.
std::uint64_t addressSpaceLeft() noexcept {
    return UINT64_MAX;
}

}  // namespace pairsift::cli
