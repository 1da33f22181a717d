// A picture drawn at one place page after page: the memo copies the last
// drawing only when nothing it depends on has changed, and the copy is the
// drawing byte for byte.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/drawing/LmCanvas.h"
#include "core/drawing/LmDrawMemo.h"
#include "core/drawing/LmPlatform.h"
#include "platform/gdi/LmPixelBuffer.h"
#include "platform/imaging/LmPicture.h"
#include "support/pictures.h"

namespace {

using lm::LmCanvas;

// A shading strip like the reader's: translucent, darker towards one side,
// with rows that differ so that stretching it blends them.
lmtest::TestImage shading() {
  lmtest::TestImage image(16, 4);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      image.at(x, y) = (static_cast<uint32_t>(x * 15 + y * 9) << 24) | (0x10 * y) << 8 | 0x20;
  return image;
}

struct Scene {
  int32_t pageWidth = 96;
  int32_t pageHeight = 40;
  LmColorRef background = 0xF0F8FF;
  int32_t x = 30;
  int32_t width = 11;
  bool markUnder = false;  // something drawn under the picture first
  bool opaque = true;      // false: drawn on white, as a picture of the book is
  bool markBeside = false; // something drawn in its rows, beside it
};

class DrawMemoTest : public ::testing::Test {
 protected:
  DrawMemoTest() : picture(lmtest::toPicture(shading())) {
    record.image = &picture;
    record.width = picture.width;
    record.height = picture.height;
  }

  // The pixels of a page of that size after `draw`, on the background.
  template <typename Draw>
  std::vector<uint8_t> paintPage(int32_t width, int32_t height, LmColorRef background,
                                 Draw draw) {
    LmPageBitmap page = lm::newPageBitmap();
    EXPECT_EQ(lm::createPageBitmap(page, width, height), 1);
    canvas.beginPage(LmCanvas::kPageSurface, page, background);
    draw();
    canvas.endPage(LmCanvas::kPageSurface, &page, width, height);
    lm::PixelBuffer* buffer = lm::pageBitmapBuffer(page);
    std::vector<uint8_t> bytes;
    for (int32_t y = 0; y < buffer->height(); ++y)
      bytes.insert(bytes.end(), buffer->row(y), buffer->row(y) + buffer->width() * 4);
    lm::releasePageBitmap(page);
    return bytes;
  }

  // The page after drawing the scene's picture, through the memo or not.
  std::vector<uint8_t> paint(const Scene& scene, lm::DrawMemo* memo) {
    constexpr bool kPage = LmCanvas::kPageSurface;
    return paintPage(scene.pageWidth, scene.pageHeight, scene.background, [&] {
      if (scene.markUnder) canvas.fillRect(kPage, scene.x + 2, 5, scene.x + 4, 9, 0x80000000);
      if (scene.markBeside) canvas.fillRect(kPage, 20, 5, 22, 9, 0xFF000000);
      if (memo)
        canvas.drawImageRepeated(*memo, kPage, scene.x, 0, scene.width, scene.pageHeight,
                                 &record, scene.opaque, false, false);
      else
        canvas.drawImage(kPage, scene.x, 0, scene.width, scene.pageHeight, &record,
                         scene.opaque, false, false);
    });
  }

  LmCanvas canvas;
  lm::Picture picture;
  LmPageBitmap record = lm::newPageBitmap();
};

TEST_F(DrawMemoTest, ARepeatIsACopyOfTheDrawing) {
  struct Case {
    const char* name;
    int32_t x;
    int32_t width;
  };
  // Shrunk and stretched, inside the page and cut by either edge.
  for (const Case& c : {Case{"inside", 30, 11}, Case{"past the left edge", -6, 11},
                        Case{"past the right edge", 90, 11}, Case{"stretched", 40, 37}})
  for (const bool markBeside : {false, true}) {
    Scene scene;
    scene.x = c.x;
    scene.width = c.width;
    scene.markBeside = markBeside;
    const std::vector<uint8_t> drawn = paint(scene, nullptr);
    lm::DrawMemo memo;
    EXPECT_EQ(paint(scene, &memo), drawn) << c.name;
    EXPECT_EQ(memo.replays(), 0) << c.name;
    EXPECT_EQ(paint(scene, &memo), drawn) << c.name;
    EXPECT_EQ(memo.replays(), 1) << c.name;
  }
}

TEST_F(DrawMemoTest, AnyChangeItDependsOnDrawsItAfresh) {
  struct Case {
    const char* name;
    std::function<void(Scene&, lm::Picture&)> change;
  };
  const Case cases[] = {
      {"the picture's pixels, in place",
       [](Scene&, lm::Picture& p) {
         const uint8_t red[4] = {0, 0, 0xFF, 0xFF};
         std::memcpy(p.row(1) + 4 * 5, red, 4);
       }},
      {"the background", [](Scene& s, lm::Picture&) { s.background = 0x202020; }},
      {"a mark under it", [](Scene& s, lm::Picture&) { s.markUnder = true; }},
      {"the way it is drawn", [](Scene& s, lm::Picture&) { s.opaque = false; }},
      {"its place", [](Scene& s, lm::Picture&) { s.x += 1; }},
      {"its width", [](Scene& s, lm::Picture&) { s.width += 2; }},
      {"the page's height", [](Scene& s, lm::Picture&) { s.pageHeight += 8; }},
      {"the page's width, cutting it", [](Scene& s, lm::Picture&) { s.pageWidth = s.x + 5; }},
  };
  for (const Case& c : cases) {
    picture = lmtest::toPicture(shading());
    Scene scene;
    lm::DrawMemo memo;
    paint(scene, &memo);
    c.change(scene, picture);
    const std::vector<uint8_t> drawn = paint(scene, nullptr);
    EXPECT_EQ(paint(scene, &memo), drawn) << c.name;
    EXPECT_EQ(memo.replays(), 0) << c.name;
    // The memo now holds the changed drawing.
    EXPECT_EQ(paint(scene, &memo), drawn) << c.name;
    EXPECT_EQ(memo.replays(), 1) << c.name;
  }
}

// A page's background: its colour, then a picture stretched or tiled.
struct Backdrop {
  LmColorRef colour = 0xF0F8FF;
  int32_t tiling = 0;
};

TEST_F(DrawMemoTest, ABackgroundPictureIsCopiedWhileItsColourPictureAndTilingStay) {
  auto paintBackdrop = [&](const Backdrop& b, lm::DrawMemo* memo) {
    return paintPage(96, 40, b.colour & 0xFFFFFF, [&] {
      if (memo)
        canvas.drawBackgroundRepeated(*memo, LmCanvas::kPageSurface, 96, 40, b.colour, &record,
                                      b.tiling, nullptr);
      else
        canvas.drawBackground(LmCanvas::kPageSurface, 96, 40, b.colour, &record, b.tiling);
      canvas.fillRect(LmCanvas::kPageSurface, 10, 10, 20, 12, 0x000000FF);  // the page's text
    });
  };
  struct Case {
    const char* name;
    Backdrop next;
  };
  for (const int32_t tiling : {0, 1, 2, 3}) {
    Backdrop first;
    first.tiling = tiling;
    Backdrop otherColour = first, otherTiling = first;
    otherColour.colour = 0x202830;
    otherTiling.tiling = tiling ^ 1;
    for (const Case& c : {Case{"the same", first}, Case{"another colour", otherColour},
                          Case{"another tiling", otherTiling}}) {
      lm::DrawMemo memo;
      paintBackdrop(first, &memo);
      const std::vector<uint8_t> drawn = paintBackdrop(c.next, nullptr);
      EXPECT_EQ(paintBackdrop(c.next, &memo), drawn) << c.name << ", tiling " << tiling;
      EXPECT_EQ(memo.replays(), c.name == std::string("the same") ? 1 : 0)
          << c.name << ", tiling " << tiling;
    }
  }
}

// A nine-patch background: black markers on the top row and left column
// say which middle part stretches.
// A host's picture may carry a bitmap beside its image; a background is
// drawn from the image, and a change to the image is what counts.
TEST_F(DrawMemoTest, ABackgroundWatchesThePixelsItIsDrawnFrom) {
  LmPageBitmap both = lm::newPageBitmap();
  ASSERT_EQ(lm::createPageBitmap(both, picture.width, picture.height), 1);
  both.image = &picture;
  auto paintOn = [&](lm::DrawMemo* memo) {
    return paintPage(96, 40, 0xF0F8FF, [&] {
      if (memo)
        canvas.drawBackgroundRepeated(*memo, LmCanvas::kPageSurface, 96, 40, 0xF0F8FF, &both, 0,
                                      nullptr);
      else
        canvas.drawBackground(LmCanvas::kPageSurface, 96, 40, 0xF0F8FF, &both, 0);
    });
  };
  lm::DrawMemo memo;
  paintOn(&memo);
  const uint8_t red[4] = {0, 0, 0xFF, 0xFF};
  for (int32_t x = 0; x < picture.width; ++x) std::memcpy(picture.row(2) + 4 * x, red, 4);
  EXPECT_EQ(paintOn(&memo), paintOn(nullptr));
  EXPECT_EQ(memo.replays(), 0);
  both.image = nullptr;
  lm::releasePageBitmap(both);
}

TEST_F(DrawMemoTest, ANinePatchIsCopiedWhileItsMarkersStay) {
  lmtest::TestImage image(22, 22, 0xFFFFFFFFu);
  for (int y = 1; y < 21; ++y)
    for (int x = 1; x < 21; ++x) image.at(x, y) = 0xFF000000u | (x * 11) << 16 | (y * 11) << 8;
  for (int i = 8; i < 14; ++i) image.at(i, 0) = image.at(0, i) = 0xFF000000u;
  lm::Picture ninePicture = lmtest::toPicture(image);
  LmPageBitmap nine = lm::newPageBitmap();
  nine.image = &ninePicture;
  nine.width = nine.height = 22;
  lm::LmNinePatch patch;
  ASSERT_TRUE(canvas.parseNinePatch(&nine, patch));
  lm::LmNinePatch moved = patch;
  moved.sourceColumns[1] -= 2;
  moved.lastTargetWidth = -1;
  auto paintNine = [&](lm::LmNinePatch& markers, lm::DrawMemo* memo) {
    return paintPage(96, 40, 0xF0F8FF, [&] {
      if (memo)
        canvas.drawBackgroundRepeated(*memo, LmCanvas::kPageSurface, 96, 40, 0xF0F8FF, &nine, 0,
                                      &markers);
      else
        canvas.drawNinePatch(LmCanvas::kPageSurface, 96, 40, 0xF0F8FF, &nine, &markers);
    });
  };
  lm::DrawMemo memo;
  const std::vector<uint8_t> drawn = paintNine(patch, nullptr);
  EXPECT_EQ(paintNine(patch, &memo), drawn);
  EXPECT_EQ(paintNine(patch, &memo), drawn);
  EXPECT_EQ(memo.replays(), 1);
  // The same picture with other markers is drawn afresh.
  const std::vector<uint8_t> drawnMoved = paintNine(moved, nullptr);
  EXPECT_NE(drawnMoved, drawn);
  EXPECT_EQ(paintNine(moved, &memo), drawnMoved);
  EXPECT_EQ(memo.replays(), 1);
}

TEST_F(DrawMemoTest, APictureOffThePageOrForgottenIsNotCopied) {
  Scene off;
  off.x = off.pageWidth + 4;
  Scene on;
  for (const bool forget : {false, true}) {
    const Scene& scene = forget ? on : off;
    const std::vector<uint8_t> drawn = paint(scene, nullptr);
    lm::DrawMemo memo;
    EXPECT_EQ(paint(scene, &memo), drawn);
    if (forget) memo.forget();
    EXPECT_EQ(paint(scene, &memo), drawn);
    EXPECT_EQ(memo.replays(), 0) << "forgotten " << forget;
  }
}

}  // namespace
