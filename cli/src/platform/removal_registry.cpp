/*
 * Keeps the list of files and folders to delete when a signal or console event ends the run.
 * Entries go in unarmed, are armed once their target exists and leave when forgotten, all under
 * one lock. The handler takes that lock and keeps it, so other threads stop at their next registry
 * call.
 */
#include "platform/removal_registry.hpp"

#include <iterator>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pairsift::cli {
namespace {

struct Registry {
    // Recursive, since a step run by withSignalsHeld may itself register, arm or forget an entry.
    std::recursive_mutex guard;
    std::vector<PendingRemoval*> entries;  // oldest first
};

Registry& registry() {
    static Registry shared;
    return shared;
}

}  // namespace

PendingRemoval* registerRemoval(PendingRemoval removal) {
    watchSignals();
    // Owned until the registry holds it: a push that cannot grow the list
    // frees it again.
    auto entry = std::make_unique<PendingRemoval>(std::move(removal));
    const std::lock_guard<std::recursive_mutex> lock(registry().guard);
    registry().entries.push_back(entry.get());
    return entry.release();
}

void removeAllForGood(void (*first)() noexcept) noexcept {
    Registry& shared = registry();
    shared.guard.lock();  // kept until the end: no file is made after this
    if (first != nullptr) {
        first();
    }
    for (auto entry = shared.entries.rbegin(); entry != shared.entries.rend(); ++entry) {
        if ((*entry)->armed) {
            removeEntry(**entry);
        }
    }
}

void armRemoval(PendingRemoval* removal, int folder) noexcept {
    const std::lock_guard<std::recursive_mutex> lock(registry().guard);
    if (folder >= 0) {
        removal->folder = folder;
    }
    removal->armed = true;
}

void forgetRemoval(PendingRemoval* removal) noexcept {
    if (removal == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> lock(registry().guard);
        std::vector<PendingRemoval*>& entries = registry().entries;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (*entry == removal) {
                // A reverse iterator's base lies one past its element: the newest of three has
                // base 3, so one step on gives index 2.
                entries.erase(std::next(entry).base());
                break;
            }
        }
    }
    // Already off the list, so the handler cannot reach it; had the handler locked first, this
    // thread would still be waiting above.
    delete removal;
}

void withSignalsHeld(const std::function<void()>& step) {
    const std::lock_guard<std::recursive_mutex> lock(registry().guard);
    step();
}

}  // namespace pairsift::cli
