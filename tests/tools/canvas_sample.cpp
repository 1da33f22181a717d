// canvas_sample: draws a sample page through the engine's canvas and font
// cache with the installed fonts and writes it as PNG, so a person can look
// at what the canvas draws.
//   canvas_sample OUT.png [PICTURE]   (PICTURE: any file the decoders read)
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/drawing/LmCanvas.h"
#include "core/drawing/LmFontCache.h"
#include "core/drawing/LmPlatform.h"
#include "platform/imaging/LmPictureDecoder.h"
#include "support/page_png.h"
#include "support/pictures.h"

namespace {

// 0x64 is 100, so this equals sized(100): the size in percent sits in the style word from bit 16
// up.
constexpr uint64_t kBase = 0x640000;
uint64_t sized(int percent) { return static_cast<uint64_t>(percent) << 16; }

// Holds references only, so the canvas, cache and display must outlive it. Lines have to be drawn
// through one Writer for `last` to stay true to the font in use.
struct Writer {
  lm::LmCanvas& canvas;
  lm::LmFontCache& fonts;
  lm::LmFontDisplay& display;
  // The style of the line before, which selectFont is given next to the new one. No line has been
  // drawn at first, hence the forcing value.
  uint64_t last = lm::LmFontCache::kForceSelection;

  // Draws one run and returns its width, which the caller adds to x to set the next run on the
  // same baseline. The font is selected first because both drawing and measuring use the current
  // one.
  int line(int x, int baseline, uint64_t style, const std::u16string& text) {
    fonts.selectFont(last, style, display);
    last = style;
    canvas.drawTextLine(x, baseline, text.data(), static_cast<int32_t>(text.size()));
    int32_t widths[256] = {};
    canvas.measureChars(text.data(), static_cast<int32_t>(text.size()), widths, true);
    return widths[0];
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: canvas_sample OUT.png [PICTURE]\n");
    return 2;
  }
  lm::LmCanvas canvas;
  lm::LmFontCache fonts;
  lm::LmCurrentFont record;
  // The cache and the canvas are given the same record: Writer selects fonts through the one and
  // draws through the other, passing no font between them.
  fonts.initFontCache(nullptr, &record, 0.7);
  canvas.setCurrentFontRecord(&record);
  lm::LmFontDisplay display;
  display.families[0] = {u"DejaVu Serif", 20, false, false, 0, 100};
  display.families[1] = {u"DejaVu Sans Mono", 90, false, false, 0, 100};
  display.families[2] = {u"DejaVu Serif", 100, false, false, 0, 100};
  display.families[3] = {u"DejaVu Sans", 120, false, false, 0, 100};
  display.textColours = {0x202020, 0x202020, 0xB05000, 0x000080, 0x006000, 0x600060, 0x404040, 0x0000C0};

  LmPageBitmap page = lm::newPageBitmap();
  if (lm::createPageBitmap(page, 640, 480) != 1) return 1;
  canvas.beginPage(lm::LmCanvas::kPageSurface, page, 0xF0F8FF);
  canvas.drawBackground(lm::LmCanvas::kPageSurface, 640, 480, 0xE8F4FA, nullptr, 0);

  Writer w{canvas, fonts, display};
  int y = 40;
  w.line(20, y, kBase | (3ull << 26), u"Canvas sample: fonts, fills, pictures");
  y += 34;
  int x = 20;
  x += w.line(x, y, kBase, u"Plain, ");
  x += w.line(x, y, kBase | 1 | (3ull << 28), u"bold, ");
  x += w.line(x, y, kBase | 2 | (4ull << 28), u"italic, ");
  x += w.line(x, y, kBase | 0x40, u"struck out");
  // x is not advanced here, so it still marks where the link begins and the underline can run from
  // there to underlineEnd.
  const int underlineEnd = x + w.line(x, y, kBase | (2ull << 28), u", a link");
  canvas.drawLine(x, y + 2, underlineEnd, y + 2, 1, 0xB05000);
  y += 30;
  w.line(20, y, kBase | 0x80, u"monospace(0) = {1, 2, 3};");
  y += 30;
  w.line(20, y, kBase, u"\u0416\u0438\u0437\u043D\u044C \u2014 \u0395\u03BB\u03BB\u03B7\u03BD\u03B9\u03BA\u03AC \u2014 \u05E9\u05DC\u05D5\u05DD \u2014 \u4E2D\u6587\u6587\u672C");
  y += 30;
  // The two sizes share a baseline, but the second run starts at a fixed x, not at the measured
  // end of the first.
  w.line(20, y, sized(50), u"Small text at fifty percent, and ");
  w.line(330, y, sized(200), u"Large");
  y += 16;
  // Translucent highlight over a line of text.
  y += 28;
  const int width = w.line(20, y, kBase, u"A highlighted phrase");
  // y is the baseline, so the box reaches 18 above it and 6 below, with 2 to spare on either side
  // of the text. It is filled after the text to lie over it.
  canvas.fillRect(lm::LmCanvas::kPageSurface, 18, y - 18, 22 + width, y + 6, 0x8000D7FF);
  // Pictures: a given file, or four quadrants, scaled down and up.
  lm::Picture picture;
  // A file that can't be read or decoded is reported but does not end the run: the picture is then
  // expected to be empty and the quadrants take its place.
  if (argc > 2) {
    lmtest::Bytes bytes;
    if (!lmtest::readFile(argv[2], bytes) ||
        lm::decodePicture(bytes.data(), bytes.size(), picture) != lm::DecodeStatus::Ok)
      std::fprintf(stderr, "picture not decoded, drawing the quadrants\n");
  }
  if (picture.empty()) picture = lmtest::toPicture(lmtest::quadrantImage(64, 64));
  // Only borrows the picture, which must live until the last drawImage. It is therefore not
  // released at the end, as the page is.
  LmPageBitmap shown = lm::newPageBitmap();
  shown.image = &picture;
  shown.width = picture.width;
  shown.height = picture.height;
  // The height follows the picture's proportions: 64 by 48 drawn 100 wide becomes 100 * 48 / 64 =
  // 75 high. The max keeps a width of 0 from dividing by zero.
  canvas.drawImage(lm::LmCanvas::kPageSurface, 20, 300, 100, 100 * picture.height / std::max(picture.width, 1), &shown, true, false, false);
  canvas.drawImage(lm::LmCanvas::kPageSurface, 140, 300, 32, 32 * picture.height / std::max(picture.width, 1), &shown, true, false, false);
  canvas.drawImage(lm::LmCanvas::kPageSurface, 200, 300, 160, 160 * picture.height / std::max(picture.width, 1), &shown, true, false, true);
  canvas.fillRect(lm::LmCanvas::kPageSurface, 400, 300, 600, 400, 0x00FF0000);
  // Overlaps the rectangle before it from (450, 330) to (600, 400), so the sample shows how a
  // later fill meets an earlier one.
  canvas.fillRect(lm::LmCanvas::kPageSurface, 450, 330, 620, 440, 0x800000FF);
  canvas.endPage(lm::LmCanvas::kPageSurface, &page, 640, 480);
  // The result is kept so that the page is released whether or not the file was written.
  const bool written = lmtest::writePagePng(argv[1], page, 640, 480);
  lm::releasePageBitmap(page);
  return written ? 0 : 1;
}
