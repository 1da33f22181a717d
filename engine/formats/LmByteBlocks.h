// Source bytes eight or sixteen at a time, for the parsers' runs of plain
// text: a block is tested in one step and widened to as many units at once.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstdint>
#include <cstring>

namespace lm {

constexpr uint64_t kEachByte = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

inline uint64_t loadEight(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// The eight bytes at p as eight units at out.
inline void widenEight(const uint8_t* p, char16_t* out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#else
  for (int k = 0; k < 8; ++k) out[k] = p[k];
#endif
}

// The sixteen bytes at p as sixteen units at out.
inline void widenSixteen(const uint8_t* p, char16_t* out) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i zero = _mm_setzero_si128();
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
#else
  widenEight(p, out);
  widenEight(p + 8, out + 8);
#endif
}

// The high bit of each byte of x that is zero, and no other bit.
constexpr uint64_t zeroBytes(uint64_t x) {
  return ~(((x & ~kHighBits) + ~kHighBits) | x | ~kHighBits);
}

// The high bit of each byte of x that is a control (below 0x20) or beyond
// ASCII, and none else but high bits after such a byte (the addition's
// carries only follow one): zero exactly when every byte is 0x20 to 0x7F.
constexpr uint64_t notPrintable(uint64_t x) {
  return (x | ((x + 0x60 * kEachByte) ^ kHighBits)) & kHighBits;
}

// How many of the sixteen bytes at p, from the first, are 0x20 to 0x7F.
inline int printableLead(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned stops =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20))));
  return stops == 0 ? 16 : std::countr_zero(stops);
#else
  int lead = 0;
  while (lead < 16 && p[lead] >= 0x20 && p[lead] < 0x80) ++lead;
  return lead;
#endif
}

}  // namespace lm
