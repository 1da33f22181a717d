// Drawing into a 32-bit page: our own top-down B, G, R, A pixels (cairo's
// ARGB32 layout on a little-endian machine), with the operations the canvas
// needs: fills, translucent fills, lines, and pictures copied, scaled, tiled
// or colour-inverted. Opaque fills are written directly; the rest is drawn
// by a cairo image surface laid over the pixels when first needed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/fonts/LmFontBackend.h"
#include "platform/imaging/LmPixelRect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace lm {

// Pixels to draw from: top-down premultiplied B, G, R, A rows.
struct PixelSource {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  // Set when every pixel outside it is transparent black.
  std::optional<PixelRect> onlyWithin;

  bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

struct PictureDraw {
  enum class Filter { Nearest, Bilinear, Smooth };  // Smooth averages areas when shrinking
  Filter filter = Filter::Bilinear;
  bool repeat = false;   // source rectangles beyond the picture repeat it
  bool invert = false;   // colour channels become one minus themselves, alpha kept
  bool copy = false;     // replace the target's pixels, alpha ignored, as a blit does
};

class DrawSurface {
 public:
  DrawSurface(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
  ~DrawSurface();
  DrawSurface(const DrawSurface&) = delete;
  DrawSurface& operator=(const DrawSurface&) = delete;

  bool valid() const { return valid_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  // Colours are straight 0xAARRGGBB. Results stay opaque: the alpha of a
  // colour blends it over what is there.
  // Paints the whole surface opaque. The paint is held until the surface
  // is next drawn on or read. Glyphs and fills then have it painted from
  // the top down to their lowest row, a band at a time, so that a page's
  // text, drawn line by line, is blended into rows just painted; lines,
  // pictures and reading have it painted whole. An opaque fill of the
  // whole surface (a page's background) is held the same way.
  void clear(uint32_t argb);
  void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb);
  // A solid line of the given width; like GDI's it ends before its second
  // point. Horizontal and vertical lines cover whole pixels: the width
  // grows downwards and rightwards from the middle row or column.
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, uint32_t argb);
  // Draws the source rectangle (which may reach beyond the picture when
  // repeating) into the target rectangle.
  void drawPicture(const PixelSource& source, int32_t srcX, int32_t srcY, int32_t srcWidth,
                   int32_t srcHeight, int32_t x, int32_t y, int32_t width, int32_t height,
                   const PictureDraw& how);

  // The pixels of a rectangle that lies inside the surface, as rows of its
  // width packed one after another. Each paints a held clear where it must
  // first; writing over the whole surface drops it.
  void readPixels(const PixelRect& area, uint8_t* to);
  bool holdsPixels(const PixelRect& area, const uint8_t* bytes);
  // Whether every pixel of the rectangle is this one (its four bytes).
  bool holdsPixel(const PixelRect& area, uint32_t pixel);
  void writePixels(const PixelRect& area, const uint8_t* from);

  // Direct access for glyph drawing, through the target's own functions
  // (they paint a held clear where they draw); call finishDirect()
  // afterwards, and draw on the surface no other way in between.
  GlyphTarget beginDirect();
  void finishDirect();

 private:
  void paintHeldClear() { paintHeldClearAbove(height_); }
  // Paints the held clear on the rows above `bottom` that wait for it, and
  // answers the first row that still waits (the height when none does).
  int32_t paintHeldClearAbove(int32_t bottom);
  static int32_t prepareGlyphRows(void* surface, int32_t bottom);
  bool insideSurface(const PixelRect& area) const;
  // Makes cairo's surface and context at their first use; false when
  // cairo could not.
  bool cairoReady();
  void fillOpaque(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t argb);
  // Paints a held clear and lets cairo finish, before its pixels are read
  // or written directly.
  void settle();
  uint8_t* pixelAt(int32_t x, int32_t row) const {
    return pixels_ + static_cast<size_t>(row) * stride_ + static_cast<size_t>(x) * 4;
  }

  static constexpr int32_t kMaxCairoSide = 32767;  // cairo's largest image surface

  uint8_t* pixels_;
  bool valid_ = false;
  int32_t width_;
  int32_t height_;
  int32_t stride_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cairo_ = nullptr;
  bool clearHeld_ = false;
  uint32_t heldClear_ = 0;
  int32_t clearedRows_ = 0;  // rows from the top the held clear is painted on
  std::vector<uint8_t> heldRow_;  // one row of it, made when first painted
};

}  // namespace lm
