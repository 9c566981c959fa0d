// Both keyed hashes, the 64-bit processors' and the 32-bit ones', whichever
// this build uses: case variants hash equal, the secret changes every hash,
// and distinct keys spread over the bits the table and the workers read.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "folded_key.hpp"

namespace pairsift {
namespace {

using Hash = std::uint64_t (*)(std::string_view, std::uint64_t, std::uint64_t);

struct Named {
    const char* name;
    Hash hash;
};
const Named hashes[] = {{"64-bit", &detail::hashNoCase64}, {"32-bit", &detail::hashNoCase32}};

// Letters of both cases, the bytes just past A-Z and a-z, bytes of 0x80 and
// above, blanks and a zero byte.
const std::string alphabet = std::string("aAbBzZ@[`{_\x80\xC3\xE9 \t", 16) + std::string(1, '\0');

std::string upper(std::string text) {
    for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// The sort's words: the first `count` bytes, first byte most significant,
// zero-padded, whatever the bytes and however many there are.
TEST(FoldedKey, BigEndianWordsHoldTheBytesInTextOrder) {
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        std::array<char, 8> bytes{};
        for (char& byte : bytes) byte = static_cast<char>(random());
        for (std::size_t count = 0; count <= 8; ++count) {
            std::uint64_t expected = 0;
            for (std::size_t i = 0; i < 8; ++i) {
                expected = (expected << 8) | (i < count ? static_cast<unsigned char>(bytes[i]) : 0U);
            }
            EXPECT_EQ(detail::loadBigEndian(bytes.data(), count), expected) << count;
        }
    }
}

// Equal keys are the same length with the same bytes once A-Z are folded:
// against a byte-wise fold, for texts of every length up to 40 with one byte
// changed at each place (a case variant, or another letter).
TEST(FoldedKey, EqualKeysAreTheSameBytesOnceFolded) {
    const auto foldedBytes = [](std::string text) {
        for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        return text;
    };
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 40; ++length) {
        std::string text(length, 'x');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        EXPECT_TRUE(detail::equalFolded(text, upper(text))) << text;
        EXPECT_FALSE(detail::equalFolded(text, text + "a")) << text;
        for (std::size_t at = 0; at < length; ++at) {
            for (const char other : alphabet) {
                std::string changed = text;
                changed[at] = other;
                EXPECT_EQ(detail::equalFolded(text, changed), foldedBytes(text) == foldedBytes(changed))
                    << length << " " << at << " " << static_cast<int>(other);
            }
        }
    }
}

TEST(KeyedHash, CaseVariantsHashEqualAndTheSecretChangesEveryHash) {
    std::mt19937 random(3);
    for (const Named& h : hashes) {
        for (int round = 0; round < 2000; ++round) {
            std::string text(random() % 40, 'x');
            for (char& c : text) c = alphabet[random() % alphabet.size()];
            EXPECT_EQ(h.hash(text, 1, 2), h.hash(upper(text), 1, 2)) << h.name << " " << text;
            EXPECT_NE(h.hash(text, 1, 2), h.hash(text, 1, 3)) << h.name << " " << text;
            EXPECT_NE(h.hash(text, 1, 2), h.hash(text, 5, 2)) << h.name << " " << text;
        }
    }
}

// 200,000 keys alike but for a few digits: the slots' half (high) and the
// partition's half (low) each take nearly as many values, and the top bits
// of each fall evenly into 1,024 buckets.
TEST(KeyedHash, DistinctKeysSpreadOverBothHalves) {
    constexpr int count = 200'000;
    for (const Named& h : hashes) {
        for (const std::string prefix : {"key-", "a-much-longer-shared-prefix-of-forty-bytes-"}) {
            std::set<std::uint32_t> highs;
            std::set<std::uint32_t> lows;
            std::array<int, 1024> highBuckets{};
            std::array<int, 1024> lowBuckets{};
            for (int i = 0; i < count; ++i) {
                const std::uint64_t hash =
                    h.hash(prefix + std::to_string(i), 0x0123456789ABCDEFULL, 0xFEDCBA9876543210ULL);
                highs.insert(static_cast<std::uint32_t>(hash >> 32));
                lows.insert(static_cast<std::uint32_t>(hash));
                ++highBuckets[static_cast<std::size_t>(hash >> 54)];
                ++lowBuckets[static_cast<std::size_t>((hash >> 22) & 1023)];
            }
            // About five collisions are expected among 2^32 values.
            EXPECT_GT(highs.size(), count - 50U) << h.name << " " << prefix;
            EXPECT_GT(lows.size(), count - 50U) << h.name << " " << prefix;
            for (std::size_t bucket = 0; bucket < highBuckets.size(); ++bucket) {
                EXPECT_GT(highBuckets[bucket], 110) << h.name << " " << prefix << " high " << bucket;
                EXPECT_LT(highBuckets[bucket], 290) << h.name << " " << prefix << " high " << bucket;
                EXPECT_GT(lowBuckets[bucket], 110) << h.name << " " << prefix << " low " << bucket;
                EXPECT_LT(lowBuckets[bucket], 290) << h.name << " " << prefix << " low " << bucket;
            }
        }
    }
}

}  // namespace
}  // namespace pairsift
