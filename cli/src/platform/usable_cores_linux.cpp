// Cores from the affinity mask and the cgroup quota.
#include "platform/usable_cores.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

#include <sched.h>

namespace pairsift::cli {
namespace {

// Cores a cgroup's CPU quota allows, rounded up, or 0 when none is set:
// cgroup v2's cpu.max ("max 100000" or "QUOTA PERIOD"), else v1's files.
unsigned quotaCores() {
    std::ifstream v2("/sys/fs/cgroup/cpu.max");
    std::string quota;
    double period = 0;
    if (v2 >> quota >> period) {
        if (quota == "max" || period <= 0) {
            return 0;
        }
        return static_cast<unsigned>(std::ceil(std::stod(quota) / period));
    }
    std::ifstream v1Quota("/sys/fs/cgroup/cpu/cpu.cfs_quota_us");
    std::ifstream v1Period("/sys/fs/cgroup/cpu/cpu.cfs_period_us");
    double microseconds = 0;
    if (v1Quota >> microseconds && v1Period >> period && microseconds > 0 && period > 0) {
        return static_cast<unsigned>(std::ceil(microseconds / period));
    }
    return 0;
}

}  // namespace

unsigned usableCores() noexcept {
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        cores = static_cast<unsigned>(CPU_COUNT(&set));
    }
    try {
        const unsigned quota = quotaCores();
        if (quota > 0) {
            cores = std::min(cores, quota);
        }
    } catch (...) {  // NOLINT(bugprone-empty-catch): an unreadable quota is no quota
    }
    return std::max(cores, 1U);
}

}  // namespace pairsift::cli
