// Tables keyed by hashes a book chooses: keys that are all multiples of the
// table's bucket counts, which the plain integer hash puts in one bucket,
// spread over the buckets.
#include <gtest/gtest.h>

#include <unordered_map>
#include <utility>

#include "core/base/LmSeededHash.h"

namespace {

// A product of bucket counts libstdc++ passes through as a table grows.
constexpr uint64_t kBucketCounts = 20753ull * 42043ull * 85229ull;

template <typename Map>
size_t largestBucket(const Map& map) {
  size_t largest = 0;
  for (size_t b = 0; b < map.bucket_count(); ++b) largest = std::max(largest, map.bucket_size(b));
  return largest;
}

TEST(SeededHash, KeysChosenToShareABucketSpreadOut) {
  std::unordered_map<uint64_t, int> plain;
  std::unordered_map<uint64_t, int, lm::SeededHash> seeded;
  std::unordered_map<std::pair<uint32_t, uint64_t>, int, lm::SeededHash> pairs;
  for (uint64_t i = 1; i <= 30000; ++i) {
    plain.emplace(i * kBucketCounts, 0);
    seeded.emplace(i * kBucketCounts, 0);
    pairs.emplace(std::pair<uint32_t, uint64_t>{7, i * kBucketCounts}, 0);
  }
  EXPECT_EQ(largestBucket(plain), plain.size());  // what the book could do
  EXPECT_LE(largestBucket(seeded), 16u);
  EXPECT_LE(largestBucket(pairs), 16u);
}

}  // namespace
