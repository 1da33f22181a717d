// Glyph blending and fills into a 32-bit page, held to the plain per-pixel
// formula with its division by 255: every coverage, colour and pixel value
// (in groups of four pixels and one at a time), and masks and fills cut at
// each edge of the page.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "platform/fonts/LmFontBackend.h"

namespace {

using lm::GlyphTarget;

// The reference: one pixel at a time, checked against the page's bounds,
// each channel (colour * coverage + pixel * (255 - coverage) + 127) / 255.
void referenceBlend(GlyphTarget& t, int32_t x, int32_t y, uint32_t colour, uint32_t coverage) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height || coverage == 0) return;
  uint8_t* p = t.pixels + static_cast<size_t>(y) * t.stride + static_cast<size_t>(x) * 4;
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

void referenceFill(GlyphTarget& t, int32_t left, int32_t top, int32_t right, int32_t bottom,
                   uint32_t colour) {
  for (int32_t y = std::max(top, 0); y < std::min(bottom, t.height); ++y)
    for (int32_t x = std::max(left, 0); x < std::min(right, t.width); ++x)
      referenceBlend(t, x, y, colour, 255);
}

// A page whose pixels all differ, alpha included (so that a pixel the
// blend must leave alone shows when it is written).
struct PatternedPage {
  int32_t width, height;
  std::vector<uint8_t> bytes;

  PatternedPage(int32_t w, int32_t h) : width(w), height(h), bytes(static_cast<size_t>(w) * h * 4) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 37 + i / 251);
  }
  GlyphTarget target() { return GlyphTarget{bytes.data(), width, height, width * 4}; }
};

TEST(GlyphTarget, EveryCoverageColourAndPixelBlendsAsTheFormula) {
  // Pixel x holds x in its blue channel, 255 - x in green and x ^ 0xA5 in
  // red, alpha 0x7F: each (coverage, colour) pair meets every pixel value
  // in every channel.
  PatternedPage page(256, 1);
  PatternedPage expected(256, 1);
  GlyphTarget target = page.target();
  GlyphTarget reference = expected.target();
  auto paint = [](PatternedPage& p) {
    for (int x = 0; x < 256; ++x) {
      uint8_t* q = p.bytes.data() + x * 4;
      q[0] = static_cast<uint8_t>(x);
      q[1] = static_cast<uint8_t>(255 - x);
      q[2] = static_cast<uint8_t>(x ^ 0xA5);
      q[3] = 0x7F;
    }
  };
  int64_t wrong = 0;
  std::string first;
  for (uint32_t coverage = 0; coverage < 256; ++coverage) {
    const std::vector<uint8_t> row(256, static_cast<uint8_t>(coverage));
    for (uint32_t c = 0; c < 256; ++c) {
      const uint32_t colour = c | (255 - c) << 8 | (c ^ 0x3C) << 16;
      paint(expected);
      for (int32_t x = 0; x < 256; ++x) referenceBlend(reference, x, 0, colour, coverage);
      paint(page);
      target.blendMask(0, 0, row.data(), 256, 1, colour);
      bool same = page.bytes == expected.bytes;
      paint(page);
      for (int32_t x = 0; x < 256; ++x) target.blend(x, 0, colour, coverage);
      same = same && page.bytes == expected.bytes;
      if (same) continue;
      ++wrong;
      if (first.empty())
        first = "coverage " + std::to_string(coverage) + ", colour " + std::to_string(c);
    }
  }
  EXPECT_EQ(wrong, 0) << "first at " << first;
}

TEST(GlyphTarget, MasksAreCutAtThePageEdges) {
  struct Case {
    const char* what;
    int32_t x, y;
  };
  const Case cases[] = {
      {"inside", 1, 1},
      {"over the left edge", -3, 0},
      {"over the right edge", 6, 1},
      {"over the top", 2, -2},
      {"over the bottom", 0, 3},
      {"over every edge", -4, -1},
      {"wholly left", -11, 0},
      {"wholly right", 13, 0},
      {"wholly above", 0, -3},
      {"wholly below", 0, 7},
      {"far left and up", INT32_MIN, INT32_MIN},
      {"far right and down", INT32_MAX - 2, INT32_MAX - 1},
  };
  // Eleven columns (two groups of four and three more), three rows, with
  // uncovered, partly and fully covered pixels mixed within each group.
  const int32_t columns = 11, rows = 3;
  std::vector<uint8_t> mask(static_cast<size_t>(columns) * rows);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>(i % 5 == 0 ? 0 : i * 61);
  for (const Case& c : cases) {
    PatternedPage page(14, 7), expected(14, 7);
    GlyphTarget target = page.target(), reference = expected.target();
    target.blendMask(c.x, c.y, mask.data(), columns, rows, 0x336699);
    for (int32_t row = 0; row < rows; ++row)
      for (int32_t column = 0; column < columns; ++column) {
        const int64_t x = int64_t{c.x} + column, y = int64_t{c.y} + row;
        if (x <= INT32_MAX && y <= INT32_MAX)
          referenceBlend(reference, static_cast<int32_t>(x), static_cast<int32_t>(y), 0x336699,
                         mask[static_cast<size_t>(row * columns + column)]);
      }
    EXPECT_EQ(page.bytes, expected.bytes) << c.what;
  }
  PatternedPage page(14, 7), untouched(14, 7);
  GlyphTarget target = page.target();
  target.blendMask(0, 0, mask.data(), 0, rows, 0x336699);
  target.blendMask(0, 0, mask.data(), -columns, rows, 0x336699);
  target.blendMask(0, 0, mask.data(), columns, -1, 0x336699);
  EXPECT_EQ(page.bytes, untouched.bytes) << "empty masks";
}

TEST(GlyphTarget, FillsAreCutAtThePageEdges) {
  struct Case {
    const char* what;
    int32_t left, top, right, bottom;
  };
  const Case cases[] = {
      {"inside", 1, 1, 4, 3},
      {"over every edge", -2, -2, 12, 9},
      {"one pixel", 8, 4, 9, 5},
      {"empty", 3, 3, 3, 4},
      {"inverted", 5, 1, 2, 3},
      {"outside", 9, 0, 12, 5},
  };
  for (const Case& c : cases) {
    PatternedPage page(9, 5), expected(9, 5);
    GlyphTarget target = page.target(), reference = expected.target();
    target.fill(c.left, c.top, c.right, c.bottom, 0xC08040);
    referenceFill(reference, c.left, c.top, c.right, c.bottom, 0xC08040);
    EXPECT_EQ(page.bytes, expected.bytes) << c.what;
  }
}

}  // namespace
