// Hashes for tables keyed by numbers a book chooses (class and element
// name hashes): the standard hash of an integer is the integer itself, so a
// book could pick names that all land in one bucket and make every lookup
// walk them all. The key is mixed with a seed drawn once per process.
#pragma once

#include <cstddef>
#include <cstdint>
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

}  // namespace lm
