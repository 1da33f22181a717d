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

// One pixel with coverage 1..255.
void blendPixel(uint8_t* p, const PagePixel& colour, uint32_t coverage) {
  p[0] = blendChannel(colour.bytes[0], p[0], coverage);
  p[1] = blendChannel(colour.bytes[1], p[1], coverage);
  p[2] = blendChannel(colour.bytes[2], p[2], coverage);
  p[3] = 0xFF;
}

// Blends one colour into rows of pixels; what depends on the colour alone
// is made once.
class RowBlender {
 public:
  explicit RowBlender(uint32_t colour) : colour_(colour) {
#if defined(__SSE2__)
    const uint32_t bgr = colour_.bytes[0] | colour_.bytes[1] << 8 | colour_.bytes[2] << 16;
    source_ = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int32_t>(bgr)), _mm_setzero_si128());
#endif
  }

  void blend(uint8_t* p, const uint8_t* coverage, int32_t count) const {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4, p += 16) blendFour(p, coverage + i);
#endif
    for (; i < count; ++i, p += 4)
      if (coverage[i] != 0) blendPixel(p, colour_, coverage[i]);
  }

 private:
#if defined(__SSE2__)
  // Four pixels in 16-bit lanes. The formula with coverage 0 gives the
  // pixel back, so only the alpha byte of an uncovered pixel needs keeping.
  void blendFour(uint8_t* p, const uint8_t* coverage) const {
    uint32_t four = 0;
    std::memcpy(&four, coverage, 4);
    if (four == 0) return;
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaByte = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
    // Each coverage byte spread over its pixel's four bytes.
    __m128i a = _mm_cvtsi32_si128(static_cast<int32_t>(four));
    a = _mm_unpacklo_epi8(a, a);
    a = _mm_unpacklo_epi16(a, a);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = blendLanes(_mm_unpacklo_epi8(pixels, zero), _mm_unpacklo_epi8(a, zero));
    const __m128i high = blendLanes(_mm_unpackhi_epi8(pixels, zero), _mm_unpackhi_epi8(a, zero));
    const __m128i covered = _mm_andnot_si128(_mm_cmpeq_epi32(a, zero), alphaByte);
    const __m128i alpha = _mm_or_si128(_mm_and_si128(pixels, alphaByte), covered);
    const __m128i blended = _mm_andnot_si128(alphaByte, _mm_packus_epi16(low, high));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(blended, alpha));
  }

  __m128i blendLanes(__m128i page, __m128i cover) const {
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(source_, cover),
                              _mm_mullo_epi16(page, _mm_sub_epi16(_mm_set1_epi16(255), cover)));
    v = _mm_add_epi16(v, _mm_set1_epi16(127));
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8));
    return _mm_srli_epi16(sum, 8);
  }

  __m128i source_;  // B, G, R, 0 of two pixels in 16-bit lanes
#endif
  PagePixel colour_;
};

}  // namespace

void GlyphTarget::blend(int32_t x, int32_t y, uint32_t colour, uint32_t coverage) {
  if (pixels == nullptr || x < 0 || y < 0 || x >= width || y >= height || coverage == 0) return;
  makeReady(y + 1);
  uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  blendPixel(p, PagePixel(colour), std::min<uint32_t>(coverage, 255));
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
  makeReady(static_cast<int32_t>(y + bottom));
  const RowBlender blender(colour);
  const int32_t count = static_cast<int32_t>(right - left);
  for (int64_t row = top; row < bottom; ++row) {
    uint8_t* p = pixels + static_cast<size_t>(y + row) * stride + static_cast<size_t>(x + left) * 4;
    blender.blend(p, coverage + static_cast<size_t>(row) * columns + left, count);
  }
}

void GlyphTarget::fill(int32_t left, int32_t top, int32_t right, int32_t bottom,
                       uint32_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  if (pixels == nullptr || left >= right || top >= bottom) return;
  makeReady(bottom);
  const PagePixel pixel(colour);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * 4;
    for (int32_t x = left; x < right; ++x, p += 4) std::memcpy(p, pixel.bytes, 4);
  }
}

}  // namespace lm
