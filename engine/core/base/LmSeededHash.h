// Hashes for tables keyed by what a book chooses. The standard hash of an
// integer is the integer itself, and the standard string hash has a fixed
// seed and steps that can be run backwards: a book could pick names that
// all land in one bucket and make every lookup walk them all. Keys are
// mixed with a seed drawn once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace lm {

// The process's seed, drawn when the library is loaded.
extern const uint64_t processHashSeed;

inline uint64_t hashSeed() { return processHashSeed; }

// A 64-bit finaliser over the seeded key: every key bit reaches every hash bit.
inline uint64_t seededHash(uint64_t key) {
  uint64_t x = key ^ hashSeed();
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The same for 32-bit keys, cheaper where it runs for every element.
inline uint32_t seededHash32(uint32_t key) {
  uint32_t x = key ^ static_cast<uint32_t>(hashSeed());
  x = (x ^ (x >> 16)) * 0x85EBCA6Bu;
  x = (x ^ (x >> 13)) * 0xC2B2AE35u;
  return x ^ (x >> 16);
}

struct SeededHash {
  size_t operator()(uint64_t key) const { return static_cast<size_t>(seededHash(key)); }
  size_t operator()(const std::pair<uint32_t, uint64_t>& key) const {
    return static_cast<size_t>(seededHash(key.second * 0x9E3779B97F4A7C15ull ^ key.first));
  }
};

// SipHash-1-3 of the bytes under a key made from the seed: a keyed hash
// whose collisions cannot be found without the key.
uint64_t seededBytesHash(const void* data, size_t size);

// The SipHash core with its round counts and key, for the tests.
uint64_t sipHash(int compressionRounds, int finalRounds, uint64_t key0, uint64_t key1,
                 const void* data, size_t size);

// For tables keyed by names from a book: ids, classes, paths.
struct SeededStringHash {
  size_t operator()(std::u16string_view text) const {
    return static_cast<size_t>(seededBytesHash(text.data(), text.size() * sizeof(char16_t)));
  }
};

}  // namespace lm
