// Physical memory on Windows; a job object's limit is left to the system.
#include <windows.h>

#include "platform/memory_limits.hpp"

namespace pairsift::cli {

MemoryLimits memoryLimits() {
    MemoryLimits limits;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status) != 0) {
        limits.physical = status.ullTotalPhys;
        limits.limit = status.ullTotalVirtual;  // 2 GiB or so for a 32-bit process
    }
    return limits;
}

}  // namespace pairsift::cli
