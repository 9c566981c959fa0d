// Large blocks from new, where the system offers no huge pages to ask for,
// kept for reuse while a SpareBlocks lives.
#include <algorithm>
#include <utility>

#include "block_copy.hpp"
#include "pairsift/large_allocator.hpp"

namespace pairsift {
namespace detail {

bool (*refuseMappedBlock)(std::size_t bytes) noexcept = nullptr;  // nothing is mapped here

namespace {

// Blocks from this size on carry their room in front of them, kept or not,
// so that one handed out again for fewer bytes is known for what it is.
constexpr std::size_t spareFrom = std::size_t{1} << 20;
constexpr std::size_t header = 64;  // keeps the heap's alignment

SpareBlocks* keeping = nullptr;

using Spare = SpareBlocks::Spare;

std::size_t& roomOf(void* base) noexcept {
    return *static_cast<std::size_t*>(base);
}

void* baseOf(void* block) noexcept {
    return static_cast<char*>(block) - header;
}

void* blockOf(void* base) noexcept {
    return static_cast<char*>(base) + header;
}

void handedOut(std::size_t room) noexcept {
    if (keeping != nullptr) {
        keeping->liveBytes += room;
        keeping->mostLiveBytes = std::max(keeping->mostLiveBytes, keeping->liveBytes);
    }
}

// The place with the least room among those `counts` accepts, or null; an
// empty place has none.
template <typename Counts>
Spare* smallestSpare(const Counts& counts) noexcept {
    Spare* smallest = nullptr;
    for (Spare& spare : keeping->spares) {
        if (counts(spare) && (smallest == nullptr || spare.room < smallest->room)) {
            smallest = &spare;
        }
    }
    return smallest;
}

void freeSpare(Spare& spare) noexcept {
    ::operator delete(baseOf(std::exchange(spare, Spare{}).block));
}

// Before a fresh block of `bytes`: the smallest spares go while the run
// would otherwise hold more at once than it ever held in live blocks.
void makeWayFor(std::size_t bytes) noexcept {
    const std::size_t live = keeping->liveBytes + bytes;
    const auto held = [](const Spare& spare) { return spare.block != nullptr; };
    while (keeping->spareBytes() > 0 && live + keeping->spareBytes() > std::max(keeping->mostLiveBytes, live)) {
        freeSpare(*smallestSpare(held));
    }
}

// The smallest kept block of `bytes` up to twice that, taken out: a larger
// one would hold more than the heap would for that long.
void* takeSpare(std::size_t bytes) noexcept {
    if (keeping == nullptr) {
        return nullptr;
    }
    Spare* const best =
        smallestSpare([bytes](const Spare& spare) { return spare.room >= bytes && spare.room / 2 <= bytes; });
    if (best == nullptr) {
        return nullptr;
    }
    handedOut(best->room);
    return std::exchange(*best, Spare{}).block;
}

// Kept in an empty place, or in place of the smallest spare when that is
// smaller; whatever is not kept goes back to the heap.
void keepOrFree(Spare freed) noexcept {
    if (keeping != nullptr) {
        keeping->liveBytes -= std::min(keeping->liveBytes, freed.room);
        Spare* const smallest = smallestSpare([](const Spare&) { return true; });
        if (smallest->room < freed.room) {
            std::swap(*smallest, freed);
        }
    }
    if (freed.block != nullptr) {
        ::operator delete(baseOf(freed.block));
    }
}

// True when any was let go.
bool freeSpares() noexcept {
    const bool any = keeping->spareBytes() > 0;
    for (Spare& spare : keeping->spares) {
        if (spare.block != nullptr) {
            freeSpare(spare);
        }
    }
    return any;
}

void* freshBlock(std::size_t bytes) {
    if (bytes > static_cast<std::size_t>(-1) - header) {
        throw std::bad_alloc();
    }
    if (keeping != nullptr) {
        makeWayFor(bytes);
    }
    void* base = ::operator new(bytes + header, std::nothrow);
    // The spares may be what the heap is short of.
    if (base == nullptr && keeping != nullptr && freeSpares()) {
        base = ::operator new(bytes + header, std::nothrow);
    }
    if (base == nullptr) {
        throw std::bad_alloc();
    }
    roomOf(base) = bytes;
    handedOut(bytes);
    return blockOf(base);
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
    if (bytes < spareFrom) {
        return ::operator new(bytes);
    }
    void* const spare = takeSpare(bytes);
    return spare != nullptr ? spare : freshBlock(bytes);
}

void* reallocateLarge(void* block, std::size_t oldBytes, std::size_t newBytes) {
    // A spare handed out for fewer bytes than it holds grows in place.
    if (oldBytes >= spareFrom && newBytes > oldBytes && roomOf(baseOf(block)) >= newBytes) {
        return block;
    }
    return copyIntoNewBlock(block, oldBytes, newBytes);
}

void releaseReadPages(const void*, std::size_t) noexcept {}

void deallocateLarge(void* block, std::size_t bytes) noexcept {
    if (bytes < spareFrom || block == nullptr) {
        ::operator delete(block);
        return;
    }
    keepOrFree(Spare{block, roomOf(baseOf(block))});
}

}  // namespace detail

SpareBlocks::SpareBlocks() noexcept : outer_(std::exchange(detail::keeping, this)) {}

SpareBlocks::~SpareBlocks() {
    detail::keeping = outer_;
    // An inner run's spares serve the outer one, as its freed blocks; the
    // outermost lets them go.
    if (outer_ != nullptr) {
        outer_->liveBytes += spareBytes();
        outer_->mostLiveBytes = std::max(outer_->mostLiveBytes, outer_->liveBytes);
    }
    for (Spare& spare : spares) {
        if (spare.block != nullptr) {
            detail::keepOrFree(std::exchange(spare, Spare{}));
        }
    }
}

}  // namespace pairsift
