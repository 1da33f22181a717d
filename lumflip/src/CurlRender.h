// The CPU drawing of a page curl. The turning page is folded flat along a
// line through the pointer: what lies beyond the fold is lifted off, shows
// the page beneath, and lands mirrored on this side as the page's back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumflip {

// A page picture as 0xAARRGGBB words (the B, G, R, A bytes read as one
// little-endian word), rows packed.
struct Picture {
  std::vector<uint32_t> pixels;
  int width = 0;
  int height = 0;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

struct CurlLook {
  bool printThrough = true;  // the back shows the print faintly
  bool singlePage = true;    // false: a spine between two pages
  uint32_t shadowArgb = 0x40808080;
};

// Where the fold is: it passes through the pointer (x, y); the corner the
// curl was taken by sits at the right edge, at cornerY. x = width leaves the
// top page whole, x = 0 has it lifted off entirely.
struct Fold {
  double x = 0;
  double y = 0;
  double cornerY = 0;
};

// Draws one frame of top folded over under into out (rows of width words,
// both pictures of that size).
void drawCurl(const Picture& top, const Picture& under, const Fold& fold, const CurlLook& look,
              uint32_t* out);

}  // namespace lumflip
