// LmCanvas: every pixel of a page bitmap is put there through it: the page
// background (plain, stretched or tiled picture, nine-patch), filled
// rectangles (opaque, or translucent when a colour's top byte is set), lines,
// single lines of text in the current font, pictures, and a final gamma
// correction. It also measures text for the layout.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "lumcore/lumcore.h"
#include "core/drawing/LmDrawMemo.h"
#include "platform/gdi/LmDrawSurface.h"

namespace lm {

struct LmCurrentFont;
struct Picture;

// The parsed marker border of a nine-patch picture.
struct LmNinePatch {
  int32_t columnCount = 0;
  int32_t rowCount = 0;
  int32_t lastTargetWidth = -1;
  int32_t lastTargetHeight = -1;
  std::vector<int32_t> sourceColumns;
  std::vector<int32_t> sourceRows;
  std::vector<int32_t> targetColumns;
  std::vector<int32_t> targetRows;
  int32_t firstColumnKind = 0;  // 1 fixed, 0 stretching
  int32_t firstRowKind = 0;     // 2 fixed, 0 stretching
  int32_t fixedColumnPixels = 0;
  int32_t stretchColumnPixels = 0;
  int32_t fixedRowPixels = 0;
  int32_t stretchRowPixels = 0;
  int32_t paddingLeft = 0;
  int32_t paddingTop = 0;
  int32_t paddingRight = 0;
  int32_t paddingBottom = 0;
  bool hasAlpha = false;
};

// The decoded picture a record carries (its image), or null.
const Picture* pageBitmapPicture(const LmPageBitmap& bitmap);

class LmCanvas {
 public:
  static constexpr bool kPageSurface = true;
  static constexpr bool kServiceSurface = false;

  LmCanvas();
  ~LmCanvas();
  LmCanvas(const LmCanvas&) = delete;
  LmCanvas& operator=(const LmCanvas&) = delete;

  void setCurrentFontRecord(LmCurrentFont* record) { font_ = record; }

  void beginPage(bool pageSurface, LmPageBitmap& bitmap, LmColorRef background);
  void endPage(bool pageSurface, LmPageBitmap* bitmap, int32_t visibleWidth,
               int32_t visibleHeight);
  // The layout passes measure between these; nothing is drawn.
  void openPageContext(bool pageSurface);
  void closePageContext(bool pageSurface);

  void fillRect(bool pageSurface, int32_t left, int32_t top, int32_t right, int32_t bottom,
                LmColorRef colour);
  void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t width, LmColorRef colour);
  // Text in logical order: the font shows right-to-left stretches reversed
  // (and shaped) in the place measuring gave them.
  void drawTextLine(int32_t x, int32_t baselineY, const char16_t* text, int32_t count);
  // Only the units [from, to) of the text, drawn where and as the whole
  // text draws them.
  void drawTextPart(int32_t x, int32_t baselineY, const char16_t* text, int32_t count,
                    int32_t from, int32_t to);
  // One width per unit; in whole-run mode the run's width goes to the first
  // unit and the others get 0. Either way the widths add up the same.
  void measureChars(const char16_t* text, int32_t count, int32_t* widths, bool wholeRun);
  void drawImage(bool pageSurface, int32_t x, int32_t y, int32_t width, int32_t height,
                 const LmPageBitmap* picture, bool opaque, bool invert, bool tint);
  // drawImage for a picture drawn at the same place page after page: the
  // memo copies its last result when the picture and the pixels under it
  // are those it was drawn with.
  void drawImageRepeated(DrawMemo& memo, bool pageSurface, int32_t x, int32_t y, int32_t width,
                         int32_t height, const LmPageBitmap* picture, bool opaque, bool invert,
                         bool tint);
  void drawBackground(bool pageSurface, int32_t width, int32_t height, LmColorRef colour,
                      const LmPageBitmap* picture, int32_t tileMode);
  // drawBackground, or drawNinePatch when a patch is given, for the pages
  // of one look: the picture's part is copied from the last page's when the
  // memo holds it.
  void drawBackgroundRepeated(DrawMemo& memo, bool pageSurface, int32_t width, int32_t height,
                              LmColorRef colour, const LmPageBitmap* picture, int32_t tileMode,
                              LmNinePatch* patch);
  bool parseNinePatch(const LmPageBitmap* picture, LmNinePatch& patch);
  void drawNinePatch(bool pageSurface, int32_t width, int32_t height, LmColorRef colour,
                     const LmPageBitmap* picture, LmNinePatch* patch);
  void setGamma(int32_t gamma);
  int32_t gamma() const { return gamma_; }

  // A colour with a non-zero top byte as straight ARGB with that byte as alpha.
  static uint32_t translucentArgb(LmColorRef colour) {
    return (colour & 0xFF00FF00u) | ((colour & 0xFF) << 16) | ((colour >> 16) & 0xFF);
  }
  // Any colour as the ARGB it is filled with: opaque when the top byte is 0.
  static uint32_t fillArgb(LmColorRef colour) {
    return colour < 0x1000000u ? 0xFF000000u | translucentArgb(colour) : translucentArgb(colour);
  }

 private:
  DrawSurface* surface(bool pageSurface) {
    return surfaces_[pageSurface ? 1 : 0].get();
  }
  void closeSurface(bool pageSurface) { surfaces_[pageSurface ? 1 : 0].reset(); }
  void blitScaled(DrawSurface& target, const PixelSource& source, int32_t x, int32_t y,
                  int32_t width, int32_t height);
  // The memo's copy when it holds one for the key over the same pixels,
  // else the drawing, kept for the next time.
  template <typename Draw>
  void drawThrough(DrawMemo& memo, DrawSurface& target, const DrawMemoKey& key, Draw draw) {
    if (memo.replay(target, key)) return;
    memo.begin(target, key);
    draw();
    memo.end(target);
  }

  std::array<std::unique_ptr<DrawSurface>, 2> surfaces_;
  LmCurrentFont* font_ = nullptr;
  int32_t gamma_ = 0;
  std::array<uint8_t, 256> gammaTable_{};
};

}  // namespace lm
