// Fonts for layout and drawing: a font is asked for by face name, pixel size,
// weight, slant, strike-out and width; it answers metrics with the meanings
// the layout expects, integer advances per UTF-16 unit, and draws a line of
// text into a 32-bit page. Two backends: FreeType with fontconfig for real
// fonts, and fixed metrics for exact layout tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/LmCharTable.h"

namespace lm {

// Cuts a text into stretches of right-to-left units and of all others, and
// visits each as [start, end) with its direction.
template <typename Visit>
void forEachDirectionStretch(const char16_t* text, int32_t count, Visit visit) {
  for (int32_t start = 0; start < count;) {
    const bool rtl = isRtlChar(text[start]);
    int32_t end = start + 1;
    while (end < count && isRtlChar(text[end]) == rtl) ++end;
    visit(start, end, rtl);
    start = end;
  }
}

struct FontRequest {
  std::u16string face;        // family name; a missing one is substituted
  int32_t pixelHeight = 16;   // em height in pixels
  int32_t weight = 400;       // 100..1000, 700 bold
  bool italic = false;
  bool strikeOut = false;
  int32_t averageWidth = 0;   // wanted average character width; 0 natural
  bool antialiased = true;

  bool operator==(const FontRequest&) const = default;
};

// Pixel metrics: ascent above and descent below the baseline, the leading
// inside ascent + descent beyond the em and the extra gap between lines.
struct FontMetrics {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;
  int32_t externalLeading = 0;
  int32_t averageCharWidth = 0;
  int32_t italicAngle = 0;  // tenths of a degree; negative leans right
  int32_t strikeoutPosition = 0;  // top of the strike line above the baseline
  int32_t strikeoutSize = 1;
};

// Where glyphs are drawn: top-down rows of B, G, R, A bytes, kept opaque.
// Colours are 0x00BBGGRR. A glyph is blended whole: clipped once, then
// blended row by row in a tight loop (LmGlyphTarget.cpp).
struct GlyphTarget {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  // Rows from readyRows down may still wait for a background their owner
  // paints late, a band at a time, so that a page's rows are still in the
  // cache when its glyphs are blended into them. Drawing there first asks
  // prepareRows to paint the rows above `bottom`; it answers the new limit.
  int32_t readyRows = INT32_MAX;
  void* owner = nullptr;
  int32_t (*prepareRows)(void* owner, int32_t bottom) = nullptr;

  // Blends a colour into one pixel with coverage 0..255 (more counts as 255).
  void blend(int32_t x, int32_t y, uint32_t colour, uint32_t coverage);
  // Blends the colour through a coverage mask of `rows` rows of `columns`
  // values, its top left pixel at (x, y). Each channel becomes
  // (colour * coverage + pixel * (255 - coverage)) / 255, rounded to the
  // nearest, and alpha 0xFF; a coverage of 0 leaves its pixel as it is.
  void blendMask(int32_t x, int32_t y, const uint8_t* coverage, int32_t columns, int32_t rows,
                 uint32_t colour);
  // Fills the rows [top, bottom) between [left, right) with the colour.
  void fill(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);

 private:
  void makeReady(int32_t bottom) {
    if (bottom > readyRows && prepareRows != nullptr) readyRows = prepareRows(owner, bottom);
  }
};

class Font {
 public:
  virtual ~Font() = default;

  virtual const FontMetrics& metrics() const = 0;
  // One width per UTF-16 unit: a surrogate pair puts its width on the high
  // unit and 0 on the low one, a shaped cluster on its first unit.
  // Characters the face lacks are measured in the face that draws them.
  virtual void measure(const char16_t* text, int32_t count, int32_t* widths) = 0;
  // One line of text, its baseline at y, from x, each glyph at the sum of
  // the advances before it, so drawing matches measuring; the strike line
  // is drawn when the font asks for it. The text is in logical order: a
  // stretch of right-to-left units is shown right to left in its place.
  void draw(GlyphTarget& target, int32_t x, int32_t baselineY, const char16_t* text,
            int32_t count, uint32_t colour) {
    drawPart(target, x, baselineY, text, count, 0, count, colour);
  }
  // Only the glyphs of units [from, to), placed as the whole text places
  // them: a part of a joined word is drawn in the forms the word gives it.
  virtual void drawPart(GlyphTarget& target, int32_t x, int32_t baselineY, const char16_t* text,
                        int32_t count, int32_t from, int32_t to, uint32_t colour) = 0;
  // The family that was found for the request.
  virtual std::u16string familyName() const = 0;
  // How far the glyph's ink reaches past its advance on the right, in
  // pixels (0 when it does not); -1 when the backend cannot tell.
  virtual int32_t inkOverhang(char16_t unit) {
    (void)unit;
    return -1;
  }

  // The width of a run: always the sum of its units' widths.
  int32_t extent(const char16_t* text, int32_t count);
};

class FontBackend {
 public:
  virtual ~FontBackend() = default;
  // Never null: a face that is not installed is substituted.
  virtual std::unique_ptr<Font> createFont(const FontRequest& request) = 0;
  virtual std::vector<std::u16string> familyNames() = 0;
  // A font that will soon be asked for, and text it will soon show (may be
  // empty): the backend may prepare what it can meanwhile, on a thread of
  // its own.
  virtual void expect(const FontRequest& request, std::u16string_view sample) {
    (void)request;
    (void)sample;
  }
};

std::unique_ptr<FontBackend> createFreeTypeBackend();

}  // namespace lm
