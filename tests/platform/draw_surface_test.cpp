#include <cstring>
#include <functional>
#include <vector>

#include <cairo.h>
#include <gtest/gtest.h>

#include "platform/gdi/LmDrawSurface.h"
#include "support/pictures.h"

namespace {

using lm::DrawSurface;
using lm::PictureDraw;
using lm::PixelRect;
using lm::PixelSource;

// A small opaque page and its pixels as 0xAARRGGBB.
struct Page {
  int width, height;
  std::vector<uint8_t> bytes;

  Page(int w, int h, uint32_t argb = 0xFFFFFFFFu) : width(w), height(h), bytes(w * h * 4) {
    for (int i = 0; i < w * h; ++i) put(i % w, i / w, argb);
  }
  void put(int x, int y, uint32_t argb) {
    uint8_t* p = bytes.data() + (y * width + x) * 4;
    p[0] = argb & 0xFF;
    p[1] = (argb >> 8) & 0xFF;
    p[2] = (argb >> 16) & 0xFF;
    p[3] = argb >> 24;
  }
  uint32_t at(int x, int y) const {
    const uint8_t* p = bytes.data() + (y * width + x) * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
  PixelSource source() const {
    return PixelSource{bytes.data(), width, height, width * 4, std::nullopt};
  }
};

using lmtest::near;

TEST(DrawSurface, FillsCoverExactlyTheRectangleAndStayOpaque) {
  Page page(8, 6);
  {
    DrawSurface surface(page.bytes.data(), 8, 6, 32);
    ASSERT_TRUE(surface.valid());
    surface.fillRect(1, 2, 4, 5, 0xFF102030u);
    surface.fillRect(5, 0, 8, 6, 0x800000FFu);  // half-transparent blue
    surface.fillRect(6, 3, 6, 6, 0xFF000000u);  // empty: right == left
  }
  EXPECT_EQ(page.at(1, 2), 0xFF102030u);
  EXPECT_EQ(page.at(3, 4), 0xFF102030u);
  EXPECT_EQ(page.at(4, 4), 0xFFFFFFFFu);  // right edge is exclusive
  EXPECT_EQ(page.at(3, 5), 0xFFFFFFFFu);  // bottom edge is exclusive
  EXPECT_EQ(page.at(0, 2), 0xFFFFFFFFu);
  // White under blue at alpha 128/255: red and green keep 127 of 255.
  EXPECT_TRUE(near(page.at(6, 3), 0xFF7F7FFFu)) << std::hex << page.at(6, 3);
  EXPECT_EQ(page.at(4, 3), 0xFFFFFFFFu);
}

// Opaque fills are written without cairo: they must write what cairo's own
// fill of whole pixels writes, for every value of every channel.
TEST(DrawSurface, OpaqueFillsWriteWhatCairosFillWrites) {
  Page ours(256, 2), cairos(256, 2);
  {
    DrawSurface surface(ours.bytes.data(), 256, 2, 256 * 4);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        cairos.bytes.data(), CAIRO_FORMAT_ARGB32, 256, 2, 256 * 4);
    cairo_t* cairo = cairo_create(target);
    cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t red = v, green = 255 - v, blue = (v * 7) & 0xFF;
      surface.fillRect(static_cast<int>(v), 0, static_cast<int>(v) + 1, 1,
                       0xFF000000u | red << 16 | green << 8 | blue);
      cairo_set_source_rgba(cairo, red / 255.0, green / 255.0, blue / 255.0, 1.0);
      cairo_rectangle(cairo, v, 0, 1, 1);
      cairo_fill(cairo);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(target);
  }
  EXPECT_EQ(ours.bytes, cairos.bytes);
}

// Opaque fills go straight to the pixels and the rest through cairo, made
// at its first use: each sees what the other drew, and fills reaching past
// the edges are cut there.
TEST(DrawSurface, DirectAndCairoDrawingSeeEachOther) {
  Page page(8, 6);
  {
    DrawSurface surface(page.bytes.data(), 8, 6, 32);
    surface.fillRect(-5, -5, 3, 2, 0xFF0000FFu);   // blue, cut at the top left
    surface.fillRect(0, 0, 8, 1, 0x80FF0000u);     // half red over it: cairo made now
    surface.fillRect(6, 2, 60, 40, 0xFF00FF00u);   // green, cut at the bottom right
    surface.drawLine(0, 5, 3, 2, 1, 0xFF000000u);  // slanted: cairo's
    surface.fillRect(7, 5, 8, 6, 0xFF102030u);     // direct again, after cairo drew
  }
  EXPECT_TRUE(near(page.at(0, 0), 0xFF7F007Fu)) << std::hex << page.at(0, 0);  // red over blue
  EXPECT_EQ(page.at(2, 1), 0xFF0000FFu);
  EXPECT_EQ(page.at(3, 1), 0xFFFFFFFFu);
  EXPECT_TRUE(near(page.at(4, 0), 0xFFFF7F7Fu)) << std::hex << page.at(4, 0);  // red over white
  EXPECT_EQ(page.at(6, 2), 0xFF00FF00u);
  EXPECT_EQ(page.at(7, 5), 0xFF102030u);
  EXPECT_EQ(page.at(5, 4), 0xFFFFFFFFu);
  int dark = 0;  // the slanted line crossed its corner of the page
  for (int y = 2; y < 6; ++y)
    for (int x = 0; x < 4; ++x) dark += (page.at(x, y) & 0xFF) < 0x80;
  EXPECT_GE(dark, 2);
}

TEST(DrawSurface, ClearPaintsEverythingOpaque) {
  Page page(4, 4, 0x00000000u);
  {
    DrawSurface surface(page.bytes.data(), 4, 4, 16);
    surface.clear(0x00336699u);
  }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(page.at(x, y), 0xFF336699u);
}

// A clear is held until the surface is drawn on, then painted a band of
// rows at a time down to the lowest row drawn on; whatever comes next, the
// page is as if the clear had been painted at once (as a whole-page fill).
// The page is taller than a band.
TEST(DrawSurface, AHeldClearShowsAsIfPaintedAtOnce) {
  constexpr int kWidth = 6, kHeight = 100;
  Page picture(2, 2, 0x80FF0000u);
  static const uint8_t kMask[] = {255, 128, 0, 64, 255, 255, 1, 0, 200};
  const auto glyph = [](DrawSurface& s, int x, int y) {
    lm::GlyphTarget target = s.beginDirect();
    target.blendMask(x, y, kMask, 3, 3, 0x0000FF);
    s.finishDirect();
  };
  struct Case {
    const char* what;
    std::function<void(DrawSurface&, const Page&)> then;
  };
  const Case cases[] = {
      {"nothing", [](DrawSurface&, const Page&) {}},
      {"an opaque fill of the whole page", [](DrawSurface& s, const Page&) { s.fillRect(0, 0, kWidth, kHeight, 0xFF102030u); }},
      {"an opaque fill beyond the page", [](DrawSurface& s, const Page&) { s.fillRect(-3, -1, 9, kHeight + 2, 0xFF102030u); }},
      {"a translucent fill of the whole page", [](DrawSurface& s, const Page&) { s.fillRect(0, 0, kWidth, kHeight, 0x80102030u); }},
      {"a fill of part of the page", [](DrawSurface& s, const Page&) { s.fillRect(0, 0, kWidth, 4, 0xFF102030u); }},
      {"a fill of rows far down", [](DrawSurface& s, const Page&) { s.fillRect(1, 60, 4, 70, 0x80102030u); }},
      {"an empty fill", [](DrawSurface& s, const Page&) { s.fillRect(0, 0, 0, kHeight, 0xFF102030u); }},
      {"a clear fill", [](DrawSurface& s, const Page&) { s.fillRect(0, 0, kWidth, kHeight, 0x00102030u); }},
      {"a second clear", [](DrawSurface& s, const Page&) { s.clear(0x00ABCDEFu); }},
      {"a slanted line", [](DrawSurface& s, const Page&) { s.drawLine(0, 0, 5, 4, 1, 0xFF000000u); }},
      {"a picture", [](DrawSurface& s, const Page& p) { s.drawPicture(p.source(), 0, 0, 2, 2, 1, 1, 2, 2, PictureDraw{}); }},
      {"a glyph pixel", [](DrawSurface& s, const Page&) {
         lm::GlyphTarget target = s.beginDirect();
         target.blend(2, 2, 0x0000FF, 128);
         s.finishDirect();
       }},
      {"glyphs down the page, then back at the top",
       [&](DrawSurface& s, const Page&) {
         for (int y = -1; y < kHeight; y += 7) glyph(s, y % 5, y);
         glyph(s, 1, 0);
       }},
      {"a glyph far down, then one near the top", [&](DrawSurface& s, const Page&) {
         glyph(s, 2, 80);
         glyph(s, 0, 3);
       }},
      {"a fill, a glyph below it, a line above it", [&](DrawSurface& s, const Page&) {
         s.fillRect(0, 40, kWidth, 45, 0xFF204060u);
         glyph(s, 1, 50);
         s.drawLine(0, 30, 6, 30, 2, 0xFF000000u);
       }},
      {"a glyph, a second clear, a glyph further down", [&](DrawSurface& s, const Page&) {
         glyph(s, 1, 10);
         s.clear(0x00ABCDEFu);
         glyph(s, 2, 90);
       }},
      {"a glyph, then a glyph fill and a picture", [&](DrawSurface& s, const Page& p) {
         glyph(s, 1, 10);
         lm::GlyphTarget target = s.beginDirect();
         target.fill(0, 70, 3, 75, 0x00FF00);
         s.finishDirect();
         s.drawPicture(p.source(), 0, 0, 2, 2, 1, 85, 2, 2, PictureDraw{});
       }},
  };
  for (const Case& c : cases) {
    Page held(kWidth, kHeight, 0x00000000u), painted(kWidth, kHeight, 0xFF336699u);
    {
      DrawSurface surface(held.bytes.data(), kWidth, kHeight, kWidth * 4);
      surface.clear(0x00336699u);
      c.then(surface, picture);
    }
    {
      DrawSurface surface(painted.bytes.data(), kWidth, kHeight, kWidth * 4);
      c.then(surface, picture);
    }
    EXPECT_EQ(held.bytes, painted.bytes) << c.what;
  }
}

TEST(DrawSurface, LinesEndBeforeTheirSecondPoint) {
  struct Case {
    int x1, y1, x2, y2, width;
    int left, top, right, bottom;  // the pixels expected to be drawn
  };
  const Case cases[] = {
      {2, 3, 9, 3, 1, 2, 3, 9, 4},   // horizontal, one pixel
      {9, 3, 2, 3, 1, 3, 3, 10, 4},  // drawn backwards: the first point is kept
      {2, 5, 8, 5, 3, 2, 4, 8, 7},   // three pixels wide around row 5
      {4, 1, 4, 7, 2, 3, 1, 5, 7},   // vertical, two wide: columns 3 and 4
  };
  for (const Case& c : cases) {
    Page page(12, 10);
    {
      DrawSurface surface(page.bytes.data(), 12, 10, 48);
      surface.drawLine(c.x1, c.y1, c.x2, c.y2, c.width, 0xFF000000u);
    }
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
        EXPECT_EQ(page.at(x, y), inside ? 0xFF000000u : 0xFFFFFFFFu)
            << "line " << c.x1 << "," << c.y1 << " at " << x << "," << y;
      }
  }
}

TEST(DrawSurface, PictureScaledDownAveragesAndUpKeepsColours) {
  // A 4 x 4 checker of black and white pixels shrinks to grey.
  Page checker(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.put(x, y, (x + y) % 2 ? 0xFF000000u : 0xFFFFFFFFu);
  Page small(2, 2, 0xFFFF0000u);
  {
    DrawSurface surface(small.bytes.data(), 2, 2, 8);
    PictureDraw smooth;
    smooth.filter = PictureDraw::Filter::Smooth;
    surface.drawPicture(checker.source(), 0, 0, 4, 4, 0, 0, 2, 2, smooth);
  }
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_TRUE(near(small.at(x, y), 0xFF808080u, 2)) << std::hex << small.at(x, y);

  // Red | blue, two pixels, stretched to 20 x 10 at (2, 1) of a white page.
  Page pair(2, 1);
  pair.put(0, 0, 0xFFFF0000u);
  pair.put(1, 0, 0xFF0000FFu);
  Page big(24, 12);
  {
    DrawSurface surface(big.bytes.data(), 24, 12, 96);
    surface.drawPicture(pair.source(), 0, 0, 2, 1, 2, 1, 20, 10, PictureDraw());
  }
  EXPECT_EQ(big.at(1, 5), 0xFFFFFFFFu);
  EXPECT_EQ(big.at(22, 5), 0xFFFFFFFFu);
  EXPECT_EQ(big.at(5, 0), 0xFFFFFFFFu);
  EXPECT_EQ(big.at(5, 11), 0xFFFFFFFFu);
  EXPECT_EQ(big.at(2, 1), 0xFFFF0000u);
  EXPECT_EQ(big.at(6, 10), 0xFFFF0000u);
  EXPECT_EQ(big.at(21, 5), 0xFF0000FFu);
  const uint32_t middle = big.at(12, 5);  // blended where the two meet
  EXPECT_GT((middle >> 16) & 0xFF, 0u);
  EXPECT_GT(middle & 0xFF, 0u);
}

// Draws the picture at (x, y, width, height) over a grey 120 x 60 page.
Page drawnOnGrey(const PixelSource& source, int x, int y, int width, int height,
                 PictureDraw::Filter filter) {
  Page page(120, 60, 0xFFE0E0E0u);
  DrawSurface surface(page.bytes.data(), 120, 60, 480);
  PictureDraw how;
  how.filter = filter;
  surface.drawPicture(source, 0, 0, source.width, source.height, x, y, width, height, how);
  return page;
}

// Paints the rectangle of the page with colours of some variety, some
// translucent.
void paint(Page& page, const PixelRect& r) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      page.put(x, y, (x + y) % 3 == 0 ? 0x80400000u : 0xFF0000C0u + (x % 64) * 0x100u);
}

// A picture that is transparent black outside a rectangle, and says so,
// draws exactly as it does when it does not say so.
TEST(DrawSurface, PictureEmptyOutsideARectangleDrawsAsTheWhole) {
  struct Case {
    const char* name;
    PixelRect painted;  // on a 300 x 90 picture
    int x, y, width, height;
    PictureDraw::Filter filter;
  };
  using F = PictureDraw::Filter;
  const Case cases[] = {
      {"shrunk thirty times", {140, 40, 147, 46}, 3, 2, 10, 3, F::Smooth},
      {"shrunk seven times, odd place", {140, 40, 147, 46}, -5, 7, 43, 13, F::Smooth},
      {"shrunk a little", {100, 10, 160, 80}, 1, 1, 231, 70, F::Smooth},
      {"at its size", {140, 40, 147, 46}, -20, 3, 300, 90, F::Bilinear},
      {"enlarged", {140, 40, 147, 46}, -700, -100, 900, 270, F::Bilinear},
      {"narrowed and heightened", {140, 40, 147, 46}, 0, -30, 60, 180, F::Smooth},
      {"at the corner", {290, 84, 300, 90}, 2, 2, 97, 29, F::Smooth},
      {"at the first pixel", {0, 0, 1, 1}, 0, 0, 41, 13, F::Smooth},
      {"nothing painted", {300, 90, 300, 90}, 0, 0, 100, 30, F::Smooth},
  };
  for (const Case& c : cases) {
    Page picture(300, 90, 0x00000000u);
    paint(picture, c.painted);
    PixelSource limited = picture.source();
    limited.onlyWithin = c.painted;
    const Page expected = drawnOnGrey(picture.source(), c.x, c.y, c.width, c.height, c.filter);
    const Page drawn = drawnOnGrey(limited, c.x, c.y, c.width, c.height, c.filter);
    EXPECT_EQ(drawn.bytes, expected.bytes) << c.name;
  }
}

// Far above, below and right of the painted rectangle nothing is read:
// there the copy holds opaque green, which would show if it were. (Its rows
// are read from the left edge on.)
TEST(DrawSurface, PictureEmptyOutsideARectangleIsNotReadFarFromIt) {
  const PixelRect painted{1490, 440, 1510, 460};
  Page whole(3000, 900, 0x00000000u), poisoned(3000, 900, 0x00000000u);
  paint(whole, painted);
  paint(poisoned, painted);
  constexpr int kFar = 400;
  for (int y = 0; y < 900; ++y)
    for (int x = 0; x < 3000; ++x)
      if (x >= painted.right + kFar || y < painted.top - kFar || y >= painted.bottom + kFar)
        poisoned.put(x, y, 0xFF00FF00u);
  PixelSource limited = poisoned.source();
  limited.onlyWithin = painted;
  const Page expected = drawnOnGrey(whole.source(), 0, 0, 100, 30, PictureDraw::Filter::Smooth);
  const Page drawn = drawnOnGrey(limited, 0, 0, 100, 30, PictureDraw::Filter::Smooth);
  EXPECT_EQ(drawn.bytes, expected.bytes);
  EXPECT_NE(expected.at(50, 15), 0xFFE0E0E0u) << "the painted part shows";
}

TEST(DrawSurface, RepeatTilesAtNaturalSize) {
  Page stripes(4, 1);
  stripes.put(0, 0, 0xFF000000u);
  stripes.put(1, 0, 0xFF000000u);
  Page page(10, 3);
  {
    DrawSurface surface(page.bytes.data(), 10, 3, 40);
    PictureDraw tile;
    tile.repeat = true;
    // Source 10 wide (tiled), 1 high (stretched to 3 rows).
    surface.drawPicture(stripes.source(), 0, 0, 10, 1, 0, 0, 10, 3, tile);
  }
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(page.at(x, y), x % 4 < 2 ? 0xFF000000u : 0xFFFFFFFFu) << x << "," << y;
}

TEST(DrawSurface, PicturesBlendInvertAndCopy) {
  Page picture(2, 1);
  picture.put(0, 0, 0x80800000u);  // red at half alpha, premultiplied
  picture.put(1, 0, 0xFFFF0000u);
  Page page(2, 3);
  {
    DrawSurface surface(page.bytes.data(), 2, 3, 8);
    surface.drawPicture(picture.source(), 0, 0, 2, 1, 0, 0, 2, 1, PictureDraw());
    PictureDraw invert;
    invert.invert = true;
    surface.drawPicture(picture.source(), 0, 0, 2, 1, 0, 1, 2, 1, invert);
    PictureDraw copy;
    copy.copy = true;
    surface.drawPicture(picture.source(), 0, 0, 2, 1, 0, 2, 2, 1, copy);
  }
  EXPECT_TRUE(near(page.at(0, 0), 0xFFFF7F7Fu)) << std::hex << page.at(0, 0);  // pink
  EXPECT_EQ(page.at(1, 0), 0xFFFF0000u);
  EXPECT_TRUE(near(page.at(0, 1), 0xFF7FFFFFu)) << std::hex << page.at(0, 1);  // half cyan over white
  EXPECT_EQ(page.at(1, 1), 0xFF00FFFFu);  // cyan
  EXPECT_EQ(page.at(0, 2), 0xFF800000u);  // copied as stored, made opaque
  EXPECT_EQ(page.at(1, 2), 0xFFFF0000u);
}

// Reading, comparing and writing a rectangle's pixels see the held clear
// as painted, whether or not its rows have been painted yet.
TEST(DrawSurface, PixelsOfARectangleSeeTheHeldClear) {
  constexpr uint32_t kPaper = 0xFFF0F8FFu;
  uint32_t paper = 0;
  std::memcpy(&paper, Page(1, 1, kPaper).bytes.data(), 4);
  Page page(6, 80, 0xFF000000u);
  DrawSurface surface(page.bytes.data(), 6, 80, 24);
  surface.clear(kPaper);
  surface.fillRect(2, 31, 4, 32, 0xFF0000FFu);  // paints the clear on the rows above 32
  const PixelRect marked{0, 31, 6, 32}, painted{0, 0, 6, 31}, waiting{0, 32, 6, 80};
  EXPECT_FALSE(surface.holdsPixel(marked, paper));
  EXPECT_TRUE(surface.holdsPixel(painted, paper));
  EXPECT_TRUE(surface.holdsPixel(waiting, paper));
  EXPECT_FALSE(surface.holdsPixel(waiting, paper ^ 1));
  std::vector<uint8_t> row(6 * 4);
  surface.readPixels(marked, row.data());
  EXPECT_TRUE(surface.holdsPixels(marked, row.data()));
  EXPECT_EQ(std::memcmp(row.data() + 2 * 4, row.data() + 3 * 4, 4), 0);  // the blue mark
  EXPECT_NE(std::memcmp(row.data(), row.data() + 2 * 4, 4), 0);
  // Written over the whole surface, the held clear is dropped, not painted
  // over what was written.
  std::vector<uint8_t> whole(6 * 80 * 4, 0x7F);
  surface.writePixels(PixelRect{0, 0, 6, 80}, whole.data());
  surface.fillRect(0, 79, 1, 80, 0xFF00FF00u);
  EXPECT_EQ(page.at(5, 60), 0x7F7F7F7Fu);
  EXPECT_EQ(page.at(0, 79), 0xFF00FF00u);
}

TEST(DrawSurface, DirectGlyphAccessSeesEarlierFills) {
  Page page(4, 4, 0xFF000000u);
  DrawSurface surface(page.bytes.data(), 4, 4, 16);
  surface.fillRect(0, 0, 4, 4, 0xFF00FF00u);
  lm::GlyphTarget target = surface.beginDirect();
  target.blend(1, 1, 0x000000FFu, 255);  // COLORREF red
  target.blend(2, 1, 0x000000FFu, 0);    // nothing: the green fill shows
  surface.finishDirect();
  surface.fillRect(3, 3, 4, 4, 0xFF0000FFu);
  EXPECT_EQ(page.at(1, 1), 0xFFFF0000u);
  EXPECT_EQ(page.at(2, 1), 0xFF00FF00u);
  EXPECT_EQ(page.at(0, 0), 0xFF00FF00u);
}

}  // namespace
