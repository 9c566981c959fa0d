// A sample of a run's keys, to cut the merge into ranges of about the same
// number of entries.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pairsift/case_folding.hpp"
#include "pairsift/hash_key.hpp"

namespace pairsift::cli {

// Keys picked by their hash, the same keys wherever they occur, so that the
// sample spreads as the distinct keys do; thinned by half whenever it holds
// too many keys or bytes.
class KeySample {
public:
    explicit KeySample(std::uint64_t maxBytes) : maxBytes_(maxBytes) {}

    void offer(std::uint64_t hash, std::string_view line) {
        if ((tableHalf(hash) & mask_) != 0) {
            return;
        }
        keys_.emplace_back(hash, line);
        bytes_ += line.size();
        if (keys_.size() >= maxKeys || bytes_ > maxBytes_) {
            mask_ = mask_ * 2 + 1;
            thin();
        }
    }

    [[nodiscard]] std::uint64_t maxBytes() const noexcept { return maxBytes_; }

    // Another sample's keys, taken as thinly as the thinner of the two.
    void absorb(KeySample&& other) {
        mask_ = std::max(mask_, other.mask_);
        keys_.insert(keys_.end(), std::make_move_iterator(other.keys_.begin()),
                     std::make_move_iterator(other.keys_.end()));
        thin();
    }

    // Up to `count` - 1 distinct keys that cut the sampled keys, sorted in
    // folded order, into `count` ranges of about the same number of keys.
    [[nodiscard]] std::vector<std::string> splitters(std::size_t count) {
        std::vector<std::string_view> sorted;
        for (const auto& key : keys_) {
            sorted.push_back(key.second);
        }
        std::sort(sorted.begin(), sorted.end(), lessNoCase);
        sorted.erase(std::unique(sorted.begin(), sorted.end(), equalNoCase), sorted.end());
        std::vector<std::string> cuts;
        for (std::size_t range = 1; range < count && !sorted.empty(); ++range) {
            std::string_view cut = sorted[sorted.size() * range / count];
            if (cuts.empty() || lessNoCase(cuts.back(), cut)) {
                cuts.emplace_back(cut);
            }
        }
        return cuts;
    }

private:
    // Drops the keys the mask no longer picks, and halves the sample again
    // while it is too large.
    void thin() {
        for (;;) {
            std::erase_if(keys_, [&](const auto& key) { return (tableHalf(key.first) & mask_) != 0; });
            bytes_ = 0;
            for (const auto& key : keys_) {
                bytes_ += key.second.size();
            }
            if (keys_.size() < maxKeys && bytes_ <= maxBytes_) {
                return;
            }
            mask_ = mask_ * 2 + 1;
        }
    }

    static constexpr std::size_t maxKeys = std::size_t{1} << 16;
    std::uint64_t maxBytes_;
    std::uint64_t bytes_ = 0;
    std::uint64_t mask_ = 1023;
    std::vector<std::pair<std::uint64_t, std::string>> keys_;
};

}  // namespace pairsift::cli
