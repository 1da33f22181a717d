// Tables keyed by what a book chooses: keys that the standard hashes put in
// one bucket spread over the buckets under the seeded ones.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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

// The reference vectors of SipHash-2-4 (key 00..0f, messages 00.. of
// length 0 and 15) check the core that the tables use with 1 and 3 rounds.
TEST(SeededHash, SipHashCoreMatchesItsReference) {
  uint8_t message[15];
  for (uint8_t i = 0; i < 15; ++i) message[i] = i;
  const uint64_t key0 = 0x0706050403020100ull, key1 = 0x0F0E0D0C0B0A0908ull;
  EXPECT_EQ(lm::sipHash(2, 4, key0, key1, message, 0), 0x726FDB47DD0E0E31ull);
  EXPECT_EQ(lm::sipHash(2, 4, key0, key1, message, 15), 0xA129CA6149BE45E5ull);
}

// Names of eight units whose standard hash is one value: libstdc++ hashes
// strings with MurmurHash64A under a fixed seed, and each step of it can be
// run backwards, so the second word is solved for from the first.
std::vector<std::u16string> namesOfOneStandardHash(size_t count) {
  const uint64_t m = 0xC6A4A7935BD1E995ull;
  uint64_t inverse = m;  // Newton's iteration for the inverse modulo 2^64
  for (int i = 0; i < 6; ++i) inverse *= 2 - m * inverse;
  const auto shift = [](uint64_t v) { return v ^ (v >> 47); };  // its own inverse
  const uint64_t start = 0xC70F6907ull ^ (16 * m);
  const uint64_t target = 0x123456789ABCDEF1ull;
  std::vector<std::u16string> names;
  for (uint64_t first = 1; names.size() < count; ++first) {
    const uint64_t state = (start ^ (shift(first * m) * m)) * m;
    const uint64_t second = shift((state ^ (target * inverse)) * inverse) * inverse;
    std::u16string name(8, u' ');
    std::memcpy(name.data(), &first, 8);
    std::memcpy(name.data() + 4, &second, 8);
    names.push_back(name);
  }
  return names;
}

TEST(SeededHash, NamesChosenToShareAStandardHashSpreadOut) {
  const std::vector<std::u16string> names = namesOfOneStandardHash(5000);
  const std::hash<std::u16string> standard;
  if (standard(names[0]) != standard(names[1]))
    GTEST_SKIP() << "this standard library hashes strings another way";
  std::unordered_map<std::u16string, int> plain;
  std::unordered_map<std::u16string, int, lm::SeededStringHash> seeded;
  for (const std::u16string& name : names) {
    plain.emplace(name, 0);
    seeded.emplace(name, 0);
  }
  ASSERT_EQ(seeded.size(), names.size());
  EXPECT_EQ(largestBucket(plain), plain.size());  // what the book could do
  EXPECT_LE(largestBucket(seeded), 16u);
}

}  // namespace
