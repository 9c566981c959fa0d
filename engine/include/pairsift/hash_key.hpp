// The secret that keys the tally's hash.
#pragma once

#include <cstdint>
#include <string_view>

namespace pairsift {

// The secret of the tally's hash, so that no document can be made in advance
// whose keys all collide. A run draws a fresh one unless it is given one.
struct HashKey {
    std::uint64_t secret0 = 0;
    std::uint64_t secret1 = 0;
    // For tests only: a hash to use instead of the keyed one, such as a
    // constant, to drive the table into its worst case. It must give equal
    // hashes to texts equal but for case.
    std::uint64_t (*replacement)(std::string_view text) = nullptr;
};

// From the system's random source; if that fails, from the clock and an
// address: never an error.
[[nodiscard]] HashKey randomHashKey() noexcept;

// The tally's table reads a hash's high half alone. The low half, which it
// never reads, picks a key's partition when lines are cut among workers or
// files, so that the keys of one partition still spread over its table.
[[nodiscard]] constexpr std::uint32_t tableHalf(std::uint64_t hash) noexcept {
    return static_cast<std::uint32_t>(hash >> 32);
}
[[nodiscard]] constexpr std::uint32_t partitionHalf(std::uint64_t hash) noexcept {
    return static_cast<std::uint32_t>(hash);
}

// Which of `count` partitions the key of `hash` belongs to.
[[nodiscard]] constexpr unsigned partitionOf(std::uint64_t hash, unsigned count) noexcept {
    return static_cast<unsigned>(static_cast<std::uint64_t>(partitionHalf(hash)) * count >> 32);
}

}  // namespace pairsift
