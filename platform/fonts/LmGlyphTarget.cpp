// Glyph coverage blended into a page, and solid fills. A mask is clipped
// once; its rows are then blended without a check or a call per pixel,
// four pixels at a time where SSE2 is there. Every channel is
// (colour * a + pixel * (255 - a) + 127) / 255 exactly: that sum stays
// below 65535, where v / 255 equals (v + 1 + (v >> 8)) >> 8.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/fonts/LmFontBackend.h"

namespace lm {

namespace {

uint8_t blendChannel(uint32_t colour, uint32_t pixel, uint32_t coverage) {
  const uint32_t v = colour * coverage + pixel * (255 - coverage) + 127;
  return static_cast<uint8_t>((v + 1 + (v >> 8)) >> 8);
}

// The colour's bytes in the page's order: B, G, R, then an opaque alpha.
struct PagePixel {
  uint8_t bytes[4];

  explicit PagePixel(uint32_t colour)
      : bytes{static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
              static_cast<uint8_t>(colour), 0xFF} {}
};

#if defined(__SSE2__)
// Blends whole groups of four pixels; returns how many pixels it did. The
// formula with coverage 0 gives the pixel back, so only the alpha byte of
// an uncovered pixel needs keeping.
int32_t blendFours(uint8_t* p, const uint8_t* coverage, int32_t count, const PagePixel& colour) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t bgr = 0;
  std::memcpy(&bgr, colour.bytes, 3);
  const __m128i source = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(bgr)), zero);
  const __m128i full = _mm_set1_epi16(255), round = _mm_set1_epi16(127), one = _mm_set1_epi16(1);
  const __m128i alphaByte = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int32_t i = 0;
  for (; i + 4 <= count; i += 4, p += 16) {
    uint32_t four = 0;
    std::memcpy(&four, coverage + i, 4);
    if (four == 0) continue;
    // Each coverage byte spread over its pixel's four bytes.
    __m128i a = _mm_cvtsi32_si128(static_cast<int32_t>(four));
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    auto half = [&](__m128i page, __m128i cover) {
      __m128i v = _mm_add_epi16(_mm_mullo_epi16(source, cover),
                                _mm_mullo_epi16(page, _mm_sub_epi16(full, cover)));
      v = _mm_add_epi16(v, round);
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, one), _mm_srli_epi16(v, 8)), 8);
    };
    const __m128i low = half(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(a, zero));
    const __m128i high = half(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(a, zero));
    const __m128i covered = _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), alphaByte);
    const __m128i alpha = _mm_or_si128(_mm_and_si128(pixels, alphaByte), covered);
    const __m128i blended = _mm_andnot_si128(alphaByte, _mm_packus_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(blended, alpha));
  }
  return i;
}
#endif

void blendRow(uint8_t* p, const uint8_t* coverage, int32_t count, const PagePixel& colour) {
  int32_t i = 0;
#if defined(__SSE2__)
  i = blendFours(p, coverage, count, colour);
  p += static_cast<size_t>(i) * 4;
#endif
  for (; i < count; ++i, p += 4) {
    const uint32_t a = coverage[i];
    if (a == 0) continue;
    p[0] = blendChannel(colour.bytes[0], p[0], a);
    p[1] = blendChannel(colour.bytes[1], p[1], a);
    p[2] = blendChannel(colour.bytes[2], p[2], a);
    p[3] = 0xFF;
  }
}

}  // namespace

void GlyphTarget::blend(int32_t x, int32_t y, uint32_t colour, uint32_t coverage) {
  const uint8_t value = static_cast<uint8_t>(std::min<uint32_t>(coverage, 255));
  blendMask(x, y, &value, 1, 1, colour);
}

void GlyphTarget::blendMask(int32_t x, int32_t y, const uint8_t* coverage, int32_t columns,
                            int32_t rows, uint32_t colour) {
  if (pixels == nullptr || coverage == nullptr) return;
  // The part of the mask on the page, in mask coordinates (64 bits: a mask
  // may lie far off the page).
  const int64_t left = std::max<int64_t>(0, -int64_t{x});
  const int64_t right = std::min<int64_t>(columns, int64_t{width} - x);
  const int64_t top = std::max<int64_t>(0, -int64_t{y});
  const int64_t bottom = std::min<int64_t>(rows, int64_t{height} - y);
  if (left >= right || top >= bottom) return;
  const PagePixel pixel(colour);
  const int32_t count = static_cast<int32_t>(right - left);
  for (int64_t row = top; row < bottom; ++row) {
    uint8_t* p = pixels + static_cast<size_t>(y + row) * stride + static_cast<size_t>(x + left) * 4;
    blendRow(p, coverage + static_cast<size_t>(row) * columns + left, count, pixel);
  }
}

void GlyphTarget::fill(int32_t left, int32_t top, int32_t right, int32_t bottom,
                       uint32_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (pixels == nullptr || left >= right) return;
  const PagePixel pixel(colour);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * 4;
    for (int32_t x = left; x < right; ++x, p += 4) std::memcpy(p, pixel.bytes, 4);
  }
}

}  // namespace lm
