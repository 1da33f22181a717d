/*
 * Draws on a small page through the canvas and reads single pixels back to pin down colours,
 * edges, text, pictures, backgrounds, nine-patches and gamma. A test opens the page with
 * beginPage, draws, and closes it with endPage before it reads the pixels. Text takes one more
 * step: the font cache fills a font record that the canvas shares, so a font has to be selected
 * first. A font backend with fixed metrics makes the text positions computable by hand; one test
 * replaces it to draw right-to-left text with a real font.
 */
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/drawing/LmCanvas.h"
#include "core/drawing/LmFontCache.h"
#include "core/drawing/LmPlatform.h"
#include "platform/fonts/LmFixedMetricsBackend.h"
#include "platform/gdi/LmPixelBuffer.h"
#include "platform/imaging/LmPicture.h"
#include "support/page_png.h"
#include "support/pictures.h"

namespace {

using lm::LmCanvas;
using lmtest::TestImage;

constexpr bool kPage = LmCanvas::kPageSurface;

using lmtest::near;

// A picture record as the image cache and the image files make them.
struct PictureRecord {
  lm::Picture picture;
  LmPageBitmap record = lm::newPageBitmap();

  explicit PictureRecord(const TestImage& image) : picture(lmtest::toPicture(image)) {
    // The record points into this same object, so a copy of a PictureRecord would still refer to
    // the picture of the one it was copied from.
    record.image = &picture;
    record.width = picture.width;
    record.height = picture.height;
  }
};

// Gives each test its own 64 x 32 page, canvas and font cache. The cache and the canvas are tied
// together by record: selecting a font writes to it, and the canvas takes font, colour and the
// hidden flag from it.
class CanvasTest : public ::testing::Test {
 protected:
  CanvasTest() {
    auto fake = std::make_unique<lm::FixedMetricsBackend>();
    fonts = std::make_unique<lm::LmFontCache>(std::move(fake));
    fonts->initFontCache(nullptr, &record, 0.7);
    display.families[0].size = 10;  // ascent 8, advance 5, space 2
    display.textColours[0] = 0x0000FF;  // red
    canvas.setCurrentFontRecord(&record);
    EXPECT_EQ(lm::createPageBitmap(page, 64, 32), 1);
  }
  ~CanvasTest() override {
    // A failed test leaves its page as a PNG named after the test. This has to happen before the
    // release below, while the pixels still exist.
    if (HasFailure()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      lmtest::writePagePng("/tmp/canvas_" + name + ".png", page);
    }
    lm::releasePageBitmap(page);
  }

  // Gives 0xAARRGGBB, while the canvas takes colours with red in the lowest byte: a fill with
  // 0x123456 reads back as 0xFF563412.
  uint32_t at(int x, int y) const { return lm::pageBitmapBuffer(page)->pixel(x, y); }
  // Has to run before text is drawn or measured, and again after a change to display, since record
  // only changes through a selection.
  void selectText(uint64_t style = 0x640000) {
    fonts->selectFont(lm::LmFontCache::kForceSelection, style, display);
  }

  LmCanvas canvas;
  // Held by pointer so that a test can put a cache with real fonts in place of the one with fixed
  // metrics.
  std::unique_ptr<lm::LmFontCache> fonts;
  lm::LmCurrentFont record;
  lm::LmFontDisplay display;
  LmPageBitmap page = lm::newPageBitmap();
};

TEST_F(CanvasTest, FillColoursAreColorrefsAndTheTopByteIsAlpha) {
  canvas.beginPage(kPage, page, 0xFFFFFF);
  // A top byte of zero means opaque, not invisible, so plain colours without an alpha fill
  // solidly.
  canvas.fillRect(kPage, 0, 0, 4, 4, 0x000000FF);     // red
  canvas.fillRect(kPage, 4, 0, 8, 4, 0x0000FF00);     // green
  canvas.fillRect(kPage, 8, 0, 12, 4, 0x00FF0000);    // blue
  // Over white, red and green keep 255 - 128 = 127 = 0x7F and blue stays 0xFF. Black at alpha 0x40
  // leaves 255 - 64 = 191 = 0xBF in each channel. The comparison is by near because the blend may
  // round either way.
  canvas.fillRect(kPage, 12, 0, 16, 4, 0x80FF0000);   // blue at alpha 0x80 over white
  canvas.fillRect(kPage, 16, 0, 20, 4, 0x40000000);   // black at alpha 0x40
  canvas.fillRect(kPage, 20, 0, 24, 4, 0x00123456);
  canvas.endPage(kPage, &page, 64, 32);
  // The first pixel is read as raw bytes, which checks the memory layout apart from what pixel()
  // makes of it.
  const uint8_t* p = page.pixels;
  EXPECT_EQ(p[0], 0x00);  // bytes B, G, R, A
  EXPECT_EQ(p[1], 0x00);
  EXPECT_EQ(p[2], 0xFF);
  EXPECT_EQ(p[3], 0xFF);
  EXPECT_EQ(at(5, 1), 0xFF00FF00u);
  EXPECT_EQ(at(9, 1), 0xFF0000FFu);
  EXPECT_TRUE(near(at(13, 1), 0xFF7F7FFFu)) << std::hex << at(13, 1);
  EXPECT_TRUE(near(at(17, 1), 0xFFBFBFBFu)) << std::hex << at(17, 1);
  EXPECT_EQ(at(21, 3), 0xFF563412u);
  EXPECT_EQ(at(21, 4), 0xFFFFFFFFu);  // bottom is exclusive
  EXPECT_EQ(at(40, 20), 0xFFFFFFFFu);  // the background
}

TEST_F(CanvasTest, BeginPageClearsToTheBackground) {
  canvas.beginPage(kPage, page, 0x00336699);
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(0, 0), 0xFF996633u);
  EXPECT_EQ(at(63, 31), 0xFF996633u);
}

TEST_F(CanvasTest, LinesAtTheirPositions) {
  canvas.beginPage(kPage, page, 0xFFFFFF);
  // The end point is exclusive: columns 2 to 29 are black and column 30 is not.
  canvas.drawLine(2, 10, 30, 10, 1, 0x000000);   // underline
  // A line is centred on its coordinate, so two pixels at x = 40 cover columns 39 and 40, not 40
  // and 41.
  canvas.drawLine(40, 2, 40, 20, 2, 0x0000FF);   // a two-pixel red rule
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(2, 10), 0xFF000000u);
  EXPECT_EQ(at(29, 10), 0xFF000000u);
  EXPECT_EQ(at(30, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(15, 9), 0xFFFFFFFFu);
  EXPECT_EQ(at(15, 11), 0xFFFFFFFFu);
  EXPECT_EQ(at(39, 2), 0xFFFF0000u);
  EXPECT_EQ(at(40, 19), 0xFFFF0000u);
  EXPECT_EQ(at(41, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(38, 10), 0xFFFFFFFFu);
  EXPECT_EQ(at(40, 20), 0xFFFFFFFFu);
}

TEST_F(CanvasTest, TextIsDrawnAtItsBaselineInTheRecordsColour) {
  selectText();
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawTextLine(3, 20, u"ab", 2);
  canvas.endPage(kPage, &page, 64, 32);
  // Fake glyphs: boxes 4 wide from the ascent line (12) to the baseline.
  for (int y = 10; y < 22; ++y)
    for (int x = 0; x < 16; ++x) {
      // An ascent of 8 above the baseline at 20 gives row 12 as the top. The advance of 5 puts the
      // second box at x = 8, which leaves column 7 blank between the two.
      const bool glyph = y >= 12 && y < 20 && ((x >= 3 && x < 7) || (x >= 8 && x < 12));
      EXPECT_EQ(at(x, y), glyph ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
    }
}

TEST_F(CanvasTest, RightToLeftStretchesAreDrawnByTheFontInLogicalOrder) {
  // With a real font: the canvas hands "ab אבג" to the font as it stands,
  // and a part of it is drawn where the whole text draws it.
  fonts = std::make_unique<lm::LmFontCache>();
  // The new cache has to be given the record again, because the canvas still reads the font from
  // that one.
  fonts->initFontCache(nullptr, &record, 0.7);
  display.families[0].face = u"DejaVu Sans";
  display.families[0].size = 14;
  selectText();
  auto pixels = [&] { return std::vector<uint8_t>(page.pixels, page.pixels + page.stride * page.height); };
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawTextLine(1, 20, u"ab \u05D0\u05D1\u05D2", 6);
  canvas.endPage(kPage, &page, 64, 32);
  const std::vector<uint8_t> shown = pixels();

  // The reference: an empty white page into whose bytes the font then draws directly, without the
  // canvas.
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.endPage(kPage, &page, 64, 32);
  lm::GlyphTarget target{page.pixels, page.width, page.height, page.stride};
  record.font->draw(target, 1, 20, u"ab \u05D0\u05D1\u05D2", 6, record.colour);
  EXPECT_EQ(shown, pixels());

  canvas.beginPage(kPage, page, 0xFFFFFF);
  // The last two numbers are the start and the exclusive end of the part. Both calls pass the
  // whole text and the same origin, since the place of a right-to-left part depends on the full
  // line.
  canvas.drawTextPart(1, 20, u"ab \u05D0\u05D1\u05D2", 6, 0, 3);
  canvas.drawTextPart(1, 20, u"ab \u05D0\u05D1\u05D2", 6, 3, 6);
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(shown, pixels());
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawTextPart(1, 20, u"ab \u05D0\u05D1\u05D2", 6, 3, 9);  // past the end: nothing
  canvas.endPage(kPage, &page, 64, 32);
  // A page whose bytes are all 0xFF is opaque white throughout, so the part from 3 to 9 was
  // dropped whole and not shortened to end at 6.
  EXPECT_EQ(std::count(page.pixels, page.pixels + page.stride * page.height, 0xFF),
            page.stride * page.height);
}

TEST_F(CanvasTest, HiddenTextDrawsNothing) {
  selectText(0x640000 | (1ull << 28));  // colour slot 1: hidden
  // Checked first, so that a style which fails to select hidden text is told apart from a canvas
  // that ignores the flag.
  ASSERT_TRUE(record.hidden);
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawTextLine(3, 20, u"hidden", 6);
  canvas.endPage(kPage, &page, 64, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(at(x, y), 0xFFFFFFFFu);
}

TEST_F(CanvasTest, WholeRunsMeasureTheSumOfTheirUnits) {
  selectText();
  const std::u16string text = u"ab -\u4E2D";
  // Left uninitialised: the zeros expected after the first entry of whole must be written by
  // measureChars itself. The total there is 5 + 5 + 2 + 2 + 10 = 24.
  int32_t single[5], whole[5];
  canvas.measureChars(text.data(), 5, single, false);
  canvas.measureChars(text.data(), 5, whole, true);
  EXPECT_EQ(std::vector<int32_t>(single, single + 5), (std::vector<int32_t>{5, 5, 2, 2, 10}));
  EXPECT_EQ(std::vector<int32_t>(whole, whole + 5), (std::vector<int32_t>{24, 0, 0, 0, 0}));
}

TEST_F(CanvasTest, RightToLeftUnitsHaveTheirOwnWidths) {
  // So that such a word breaks between letters and a tap finds a letter.
  selectText();
  const std::u16string text = u"ab\u05D0\u05D1\u05D2c";
  int32_t widths[6];
  canvas.measureChars(text.data(), 6, widths, false);
  EXPECT_EQ(std::vector<int32_t>(widths, widths + 6), (std::vector<int32_t>{5, 5, 5, 5, 5, 5}));
}

TEST_F(CanvasTest, PictureScaledDownAndUp) {
  const PictureRecord quadrants(lmtest::quadrantImage(8, 8));
  canvas.beginPage(kPage, page, 0x000000);
  // drawImage takes a position and a size, unlike fillRect, which takes right and bottom edges.
  // The second picture therefore covers columns 20 to 51, with quadrants 16 pixels wide. Its
  // samples lie well inside the quadrants, away from the blending at their borders, and can be
  // compared exactly.
  canvas.drawImage(kPage, 0, 0, 4, 4, &quadrants.record, true, false, false);     // down
  canvas.drawImage(kPage, 20, 0, 32, 32, &quadrants.record, true, false, false);  // up
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_TRUE(near(at(0, 0), 0xFFFF0000u, 8)) << std::hex << at(0, 0);
  EXPECT_TRUE(near(at(3, 0), 0xFF00FF00u, 8)) << std::hex << at(3, 0);
  EXPECT_TRUE(near(at(0, 3), 0xFF0000FFu, 8)) << std::hex << at(0, 3);
  EXPECT_TRUE(near(at(3, 3), 0xFFFFFFFFu, 8)) << std::hex << at(3, 3);
  EXPECT_EQ(at(4, 4), 0xFF000000u);
  EXPECT_EQ(at(25, 5), 0xFFFF0000u);
  EXPECT_EQ(at(47, 5), 0xFF00FF00u);
  EXPECT_EQ(at(25, 27), 0xFF0000FFu);
  EXPECT_EQ(at(47, 27), 0xFFFFFFFFu);
  EXPECT_EQ(at(19, 5), 0xFF000000u);
  EXPECT_EQ(at(52, 5), 0xFF000000u);
}

TEST_F(CanvasTest, TranslucentPicturesAndTheirFlags) {
  TestImage clear(4, 4, 0x00000000u);
  clear.fillRect(0, 0, 2, 4, 0xFF00FF00u);
  const PictureRecord picture(clear);
  canvas.beginPage(kPage, page, 0x000000);
  // The first flag alone lets the page show through transparent parts; when it is clear they turn
  // white. Inverting and tinting put the picture on white even with the first flag set, which the
  // black page makes visible.
  canvas.drawImage(kPage, 0, 0, 4, 4, &picture.record, true, false, false);   // over the page
  canvas.drawImage(kPage, 8, 0, 4, 4, &picture.record, false, false, false);  // on white
  canvas.drawImage(kPage, 16, 0, 4, 4, &picture.record, true, true, false);   // inverted on white
  canvas.drawImage(kPage, 24, 0, 4, 4, &picture.record, true, false, true);   // tinted
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(0, 0), 0xFF00FF00u);
  EXPECT_EQ(at(3, 0), 0xFF000000u);  // the page shows through
  EXPECT_EQ(at(8, 0), 0xFF00FF00u);
  EXPECT_EQ(at(11, 0), 0xFFFFFFFFu);
  EXPECT_EQ(at(16, 0), 0xFFFF00FFu);  // green inverted: magenta
  // Still white, so the inversion touches the picture's own pixels and not the white laid under
  // them; inverting afterwards would give black here.
  EXPECT_EQ(at(19, 0), 0xFFFFFFFFu);
  // Tint: dark blue 0x000020 at alpha 0x40 over green and over white.
  EXPECT_TRUE(near(at(24, 0), 0xFF00BF08u)) << std::hex << at(24, 0);
  // The tint keeps 191 / 255 of what is below and adds 32 x 64 / 255 = 8 to blue: white becomes BF
  // BF C7, and green becomes 00 BF 08.
  EXPECT_TRUE(near(at(27, 0), 0xFFBFBFC7u)) << std::hex << at(27, 0);
}

TEST_F(CanvasTest, BitmapPicturesAreCopied) {
  LmPageBitmap bitmap = lm::newPageBitmap();
  ASSERT_EQ(lm::createPageBitmap(bitmap, 2, 2), 1);
  lm::PixelBuffer* buffer = lm::pageBitmapBuffer(bitmap);
  // Walks the four pixels as one run, which counts on rows of exactly 8 bytes with nothing between
  // them.
  for (int i = 0; i < 4; ++i) {
    uint8_t* p = buffer->pixels() + i * 4;
    p[0] = 0; p[1] = 0; p[2] = 0xFF; p[3] = 0xFF;
  }
  // No picture is attached to this record, so the pixels have to come from the bitmap itself, once
  // at its own size and once enlarged from 2 x 2 to 8 x 8.
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawImage(kPage, 4, 4, 2, 2, &bitmap, true, false, false);
  canvas.drawImage(kPage, 10, 4, 8, 8, &bitmap, true, false, false);
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(4, 4), 0xFFFF0000u);
  EXPECT_EQ(at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(at(6, 5), 0xFFFFFFFFu);
  EXPECT_EQ(at(17, 11), 0xFFFF0000u);
  lm::releasePageBitmap(bitmap);
}

TEST_F(CanvasTest, BackgroundTilesAlongSetBitsAndStretchesAlongClearOnes) {
  // 10 x 2: a red first column, green elsewhere; tile mode 1 on a 64-wide
  // page repeats it every 10 pixels and stretches it to the page height.
  TestImage stripe(10, 2, 0xFF00FF00u);
  stripe.fillRect(0, 0, 1, 2, 0xFFFF0000u);
  const PictureRecord picture(stripe);
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawBackground(kPage, 64, 32, 0x000000, &picture.record, 1);
  canvas.endPage(kPage, &page, 64, 32);
  // The copies start at multiples of 10. The seventh is cut by the page edge after four columns,
  // so 60 is red and 63 is green.
  for (int x : {0, 10, 20, 60}) EXPECT_TRUE(near(at(x, 16), 0xFFFF0000u, 2)) << x;
  for (int x : {5, 15, 25, 63}) EXPECT_TRUE(near(at(x, 16), 0xFF00FF00u, 2)) << x;
  EXPECT_TRUE(near(at(20, 0), 0xFFFF0000u, 2));
  EXPECT_TRUE(near(at(20, 31), 0xFFFF0000u, 2));
}

TEST_F(CanvasTest, BackgroundWithoutPictureIsTheColour) {
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawBackground(kPage, 40, 20, 0x00FF0000, nullptr, 0);
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(39, 19), 0xFF0000FFu);
  EXPECT_EQ(at(40, 19), 0xFFFFFFFFu);
}

// A 9 x 5 nine-patch: top markers fixed (2), stretching (3), fixed (2); left
// markers fixed (1), stretching (1), fixed (1); content red, blue in the
// stretching middle.
TestImage ninePatch() {
  const uint32_t w = 0xFFFFFFFFu, b = 0xFF000000u;
  TestImage image(9, 5, 0xFFFF0000u);
  const uint32_t top[9] = {w, w, w, b, b, b, w, w, w};
  // The bottom row and right column stay white, so the image asks for no padding; tests that want
  // some blacken pixels in the bottom row.
  for (int x = 0; x < 9; ++x) {
    image.at(x, 0) = top[x];
    image.at(x, 4) = w;
  }
  const uint32_t left[5] = {w, w, b, w, w};
  for (int y = 0; y < 5; ++y) {
    image.at(0, y) = left[y];
    image.at(8, y) = w;
  }
  // TestImage takes a width and a height here: columns 3 to 5 and rows 1 to 3, the stretching
  // columns over the full height of the content.
  image.fillRect(3, 1, 3, 3, 0xFF0000FFu);
  return image;
}

TEST_F(CanvasTest, NinePatchParsesItsMarkers) {
  const PictureRecord picture(ninePatch());
  lm::LmNinePatch patch;
  ASSERT_TRUE(canvas.parseNinePatch(&picture.record, patch));
  // The lists hold the first and last index of each fixed stretch, both inclusive and counted from
  // inside the marker border. Columns 0 to 1 and 5 to 6 are fixed, and the gap from 2 to 4
  // stretches; of the rows, 0 and 2 are fixed and 1 stretches.
  EXPECT_EQ(patch.sourceColumns, (std::vector<int32_t>{0, 1, 5, 6}));
  EXPECT_EQ(patch.sourceRows, (std::vector<int32_t>{0, 0, 2, 2}));
  EXPECT_EQ(patch.firstColumnKind, 1);
  EXPECT_EQ(patch.firstRowKind, 2);
  EXPECT_EQ(patch.fixedColumnPixels, 4);
  EXPECT_EQ(patch.stretchColumnPixels, 3);
  EXPECT_EQ(patch.lastTargetWidth, -1);
  EXPECT_TRUE(patch.hasAlpha);  // no bitmap: may be transparent

  TestImage grey = ninePatch();
  // One marker pixel that is neither black nor white makes the whole parse fail.
  grey.at(4, 0) = 0xFF808080u;
  const PictureRecord bad(grey);
  EXPECT_FALSE(canvas.parseNinePatch(&bad.record, patch));

  // Bottom-row padding: black from x = 1 gives 1; from x = 3 (over 9/4) gives 0.
  TestImage padded = ninePatch();
  padded.at(1, 4) = 0xFF000000u;
  const PictureRecord one(padded);
  ASSERT_TRUE(canvas.parseNinePatch(&one.record, patch));
  EXPECT_EQ(patch.paddingLeft, 1);
  padded.at(1, 4) = 0xFFFFFFFFu;
  padded.at(3, 4) = 0xFF000000u;
  const PictureRecord wide(padded);
  // patch still holds the padding of 1 from the parse before, so the 0 below also shows that
  // parsing resets it.
  ASSERT_TRUE(canvas.parseNinePatch(&wide.record, patch));
  EXPECT_EQ(patch.paddingLeft, 0);
}

TEST_F(CanvasTest, NinePatchKeepsFixedEndsAndStretchesTheMiddle) {
  const PictureRecord picture(ninePatch());
  lm::LmNinePatch patch;
  ASSERT_TRUE(canvas.parseNinePatch(&picture.record, patch));
  canvas.beginPage(kPage, page, 0xFFFFFF);
  // The fixed columns take 4 of the 40 pixels, so the blue middle grows from 3 columns to 36 and
  // covers 2 to 37.
  canvas.drawNinePatch(kPage, 40, 20, 0x00FFFF, &picture.record, &patch);
  canvas.endPage(kPage, &page, 64, 32);
  // Drawing writes to the patch: the width, -1 after parsing, becomes that of the last target, so
  // one patch carries state from draw to draw.
  EXPECT_EQ(patch.lastTargetWidth, 40);
  // Red fixed ends two pixels wide at both sides, the middle blue.
  EXPECT_TRUE(near(at(0, 10), 0xFFFF0000u, 2)) << std::hex << at(0, 10);
  EXPECT_TRUE(near(at(1, 10), 0xFFFF0000u, 2)) << std::hex << at(1, 10);
  EXPECT_TRUE(near(at(20, 10), 0xFF0000FFu, 2)) << std::hex << at(20, 10);
  EXPECT_TRUE(near(at(39, 10), 0xFFFF0000u, 2)) << std::hex << at(39, 10);
  EXPECT_EQ(at(45, 10), 0xFFFFFFFFu);  // beyond the page width

  // A page narrower than the fixed pixels shows only the fill.
  canvas.beginPage(kPage, page, 0xFFFFFF);
  canvas.drawNinePatch(kPage, 3, 20, 0x00FFFF, &picture.record, &patch);
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(1, 10), 0xFFFFFF00u);
  EXPECT_EQ(at(3, 10), 0xFFFFFFFFu);
}

TEST_F(CanvasTest, GammaTableAndItsClamp) {
  canvas.setGamma(30);
  EXPECT_EQ(canvas.gamma(), 23);
  // The setting counts in tenths, so 10 is an exponent of one and leaves colours as they are.
  canvas.setGamma(10);
  canvas.beginPage(kPage, page, 0x808080);
  canvas.endPage(kPage, &page, 64, 32);
  EXPECT_EQ(at(0, 0), 0xFF808080u);
  canvas.setGamma(20);  // exponent one half: 128 -> 180
  canvas.beginPage(kPage, page, 0x808080);
  // Gamma is applied by endPage, and only to the visible size passed to it. beginPage filled the
  // whole page, so pixels beyond 10 x 5 keep the original grey. Inside, 255 x sqrt(128 / 255) is
  // about 180.7, cut to 180 = 0xB4.
  canvas.endPage(kPage, &page, 10, 5);
  EXPECT_EQ(at(0, 0), 0xFFB4B4B4u);
  EXPECT_EQ(at(9, 4), 0xFFB4B4B4u);
  EXPECT_EQ(at(10, 4), 0xFF808080u);  // outside the visible area
  EXPECT_EQ(at(9, 5), 0xFF808080u);
}

TEST_F(CanvasTest, NothingIsDrawnWithoutAnOpenPage) {
  selectText();
  // No bitmap was handed to the canvas, so there is nothing to read back; these two calls just
  // have to return.
  canvas.fillRect(kPage, 0, 0, 10, 10, 0);
  canvas.drawTextLine(0, 10, u"x", 1);
  canvas.openPageContext(kPage);
  // Starts at a value no measurement gives, so a call that leaves it unwritten cannot pass.
  int32_t width = -1;
  canvas.measureChars(u"x", 1, &width, false);  // measuring needs no page
  EXPECT_EQ(width, 5);
  canvas.closePageContext(kPage);
}

}  // namespace
