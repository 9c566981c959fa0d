// Cores as the standard library reports them, where no affinity mask or
// quota is read.
#include <algorithm>
#include <thread>

#include "platform/usable_cores.hpp"

namespace pairsift::cli {

unsigned usableCores() noexcept {
    return std::max(std::thread::hardware_concurrency(), 1U);
}

}  // namespace pairsift::cli
