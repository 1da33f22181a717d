/*
 * Draws one seed as the library loads and runs SipHash over byte strings under two key words, the
 * seed and a word mixed from it. Hashes therefore hold only within one process and must not be
 * stored. The second key word has to stay defined below the seed, as variables of one file are
 * initialised in order.
 */
#include "core/base/LmSeededHash.h"

#include <chrono>
#include <exception>
#include <random>

namespace lm {

namespace {

uint64_t drawSeed() {
  // The clock alone where the system offers no random device.
  uint64_t drawn =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  try {
    std::random_device device;
    drawn ^= (uint64_t{device()} << 32) ^ device();
  } catch (const std::exception&) {
  }
  return drawn;
}

// `bits` must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
uint64_t rotate(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

struct SipState {
  uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotate(v1, 13) ^ v0;
    v0 = rotate(v0, 32);
    v2 += v3;
    v3 = rotate(v3, 16) ^ v2;
    v0 += v3;
    v3 = rotate(v3, 21) ^ v0;
    v2 += v1;
    v1 = rotate(v1, 17) ^ v2;
    v2 = rotate(v2, 32);
  }

  void absorb(uint64_t word, int rounds) {
    v3 ^= word;
    for (int i = 0; i < rounds; ++i) round();
    v0 ^= word;
  }
};

// Built byte by byte, so neither alignment nor the machine's byte order matters; `count` is at
// most 8.
uint64_t littleEndianWord(const uint8_t* bytes, size_t count) {
  uint64_t word = 0;
  for (size_t i = 0; i < count; ++i) word |= uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

// Nothing hashes while the library loads, so every use sees the drawn seed.
const uint64_t processHashSeed = drawSeed();

namespace {

// SipHash's second key word, made from the seed once (defined after it).
const uint64_t sipKey1 = seededHash(0x9E3779B97F4A7C15ull);

}  // namespace

uint64_t sipHash(int compressionRounds, int finalRounds, uint64_t key0, uint64_t key1,
                 const void* data, size_t size) {
  SipState s{key0 ^ 0x736F6D6570736575ull, key1 ^ 0x646F72616E646F6Dull,
             key0 ^ 0x6C7967656E657261ull, key1 ^ 0x7465646279746573ull};
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t at = 0;
  for (; at + 8 <= size; at += 8) s.absorb(littleEndianWord(bytes + at, 8), compressionRounds);
  // The last word holds the 0 to 7 bytes left over and the size's low byte on top: 10 bytes give
  // one full word, then 2 bytes with 10 in the top byte.
  s.absorb(littleEndianWord(bytes + at, size - at) | (uint64_t{size & 0xFF} << 56),
           compressionRounds);
  s.v2 ^= 0xFF;
  for (int i = 0; i < finalRounds; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t seededBytesHash(const void* data, size_t size) {
  return sipHash(1, 3, processHashSeed, sipKey1, data, size);
}

}  // namespace lm
