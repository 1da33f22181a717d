#include "platform/fonts/LmFontBackend.h"

#include <algorithm>
#include <vector>

namespace lm {

void GlyphTarget::blend(int32_t x, int32_t y, uint32_t colour, uint32_t coverage) {
  if (x < 0 || y < 0 || x >= width || y >= height || coverage == 0) return;
  uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4;
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (coverage >= 255) {
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
  } else {
    const uint32_t keep = 255 - coverage;
    p[0] = static_cast<uint8_t>((b * coverage + p[0] * keep + 127) / 255);
    p[1] = static_cast<uint8_t>((g * coverage + p[1] * keep + 127) / 255);
    p[2] = static_cast<uint8_t>((r * coverage + p[2] * keep + 127) / 255);
  }
  p[3] = 0xFF;
}

void GlyphTarget::fill(int32_t left, int32_t top, int32_t right, int32_t bottom,
                       uint32_t colour) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width);
  bottom = std::min(bottom, height);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) blend(x, y, colour, 255);
}

int32_t Font::extent(const char16_t* text, int32_t count) {
  if (text == nullptr || count <= 0) return 0;
  std::vector<int32_t> widths(static_cast<size_t>(count));
  measure(text, count, widths.data());
  int32_t sum = 0;
  for (int32_t w : widths) sum += w;
  return sum;
}

}  // namespace lm
