// The tally's hash table on its own: it starts small and doubles in place,
// which must keep every key findable, clusters that wrap past its end too.
#include "key_table.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pairsift::detail {
namespace {

// A spread hash, but one key in 128 at home in the table's first slot and
// one in 128 in its last, at every size: the first cluster runs over keys
// that sit at their own homes, the last wraps to the start, each time the
// table doubles. Their tags stay distinct enough, and the clusters short
// enough, that no probe passes the bound.
std::uint64_t clusteringHash(std::uint64_t n) {
    std::uint64_t hash = (n + 1) * 0x9E3779B97F4A7C15ULL;
    hash ^= hash >> 31;
    hash *= 0xBF58476D1CE4E5B9ULL;
    hash ^= hash >> 29;
    const auto tagged = [&](std::uint32_t tag) { return (hash & 0xFFFFFFFFU) | (std::uint64_t{tag} << 32); };
    const auto spread = static_cast<std::uint32_t>(hash >> 52);  // 0 to 4095
    switch (hash % 128) {
        case 0:
            return tagged(spread);
        case 1:
            return tagged(0xFFFFF000U | spread);
        default:
            return hash;
    }
}

TEST(KeyTable, DoublingInPlaceKeepsEveryKey) {
    constexpr std::size_t keys = 20000;  // 1,024 slots doubled five times
    std::vector<std::string> texts;
    texts.reserve(keys);
    for (std::size_t n = 0; n < keys; ++n) {
        texts.push_back("key" + std::to_string(n));
    }
    TallyEntries entries;
    KeyTable table(entries, 0);
    for (std::size_t n = 0; n < keys; ++n) {
        ASSERT_EQ(table.findOrInsert(texts[n], clusteringHash(n)), n);
    }
    ASSERT_EQ(entries.size(), keys);
    for (std::size_t n = 0; n < keys; ++n) {
        ASSERT_EQ(table.findOrInsert(texts[n], clusteringHash(n)), n) << texts[n];
    }
    EXPECT_EQ(entries.size(), keys);
}

}  // namespace
}  // namespace pairsift::detail
