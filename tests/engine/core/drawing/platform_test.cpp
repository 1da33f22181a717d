/*
 * Checks the platform layer through plain calls, with no engine or book: pixel buffers, page
 * bitmaps, the font list, image files and the tick clock. Each test makes its own objects. The
 * page bitmap test is one sequence, where every call depends on the size left by the call before
 * it.
 */
#include <gtest/gtest.h>

#include "core/drawing/LmPlatform.h"
#include "platform/gdi/LmPixelBuffer.h"

namespace {

TEST(Platform, NewPixelBuffersAreOpaqueBlackToTheLastByte) {
  for (auto [width, height] : {std::pair{1, 1}, {3, 5}, {7, 3}, {1280, 800}}) {
    auto buffer = lm::PixelBuffer::create(width, height);
    ASSERT_NE(buffer, nullptr);
    // Counting bad pixels gives one failure per size instead of one per pixel.
    int wrong = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) wrong += buffer->pixel(x, y) != 0xFF000000u;
    EXPECT_EQ(wrong, 0) << width << "x" << height;
  }
}

TEST(Platform, PageBitmapsHaveTheWindowsSize) {
  LmPageBitmap bitmap = lm::newPageBitmap();
  int32_t generation = 0;
  EXPECT_EQ(lm::createPageBitmap(bitmap, 800, 600, &generation), 1);
  EXPECT_EQ(bitmap.width, 800);
  EXPECT_EQ(bitmap.height, 600);
  // Four bytes a pixel: 800 * 4 = 3200.
  EXPECT_EQ(bitmap.stride, 3200);
  ASSERT_NE(bitmap.pixels, nullptr);
  EXPECT_EQ(lm::pageBitmapBuffer(bitmap)->pixel(799, 599), 0u);  // painted over by its user
  EXPECT_EQ(generation, 1);
  // The same size keeps the bitmap: the answer is 0 and the generation stays at 1.
  EXPECT_EQ(lm::createPageBitmap(bitmap, 800, 600, &generation), 0);
  EXPECT_EQ(generation, 1);
  EXPECT_EQ(lm::createPageBitmap(bitmap, 801, 600, &generation), 1);
  EXPECT_EQ(bitmap.width, 801);
  EXPECT_EQ(bitmap.height, 600);
  EXPECT_EQ(generation, 2);
  EXPECT_EQ(lm::createPageBitmap(bitmap, 0, 0), 0);  // width 0 releases
  EXPECT_EQ(bitmap.pixels, nullptr);
  // Only a zero width releases; a zero height with a width of 64 is refused.
  EXPECT_EQ(lm::createPageBitmap(bitmap, 64, 0), -1);
  EXPECT_EQ(bitmap.bitmap, nullptr);
  EXPECT_EQ(lm::createPageBitmap(bitmap, 1 << 20, 64), -1);  // beyond the pixel cap
  lm::releasePageBitmap(bitmap);
}

TEST(Platform, InstalledFontFamilies) {
  LmFontList fonts;
  EXPECT_EQ(lm::enumerateFontFamilies(fonts), 0);
  bool dejavu = false;
  for (const LmOneFont& font : fonts) {
    ASSERT_NE(font.familyName, nullptr);
    // Compares addresses, not text: the name must point into its own entry's string, even after
    // the list has grown.
    EXPECT_EQ(font.familyName, font.familyText.c_str());
    if (font.familyText == u"DejaVu Sans") dejavu = true;
  }
  EXPECT_TRUE(dejavu);
}

TEST(Platform, ImageFilesWithoutAPathAreNull) {
  EXPECT_EQ(lm::loadImageFile(0, nullptr, true), nullptr);
  EXPECT_EQ(lm::loadImageFile(0, u"", true), nullptr);
  LmPageBitmap** none = nullptr;
  EXPECT_EQ(lm::freeImageFile(none), nullptr);
  LmPageBitmap* image = new LmPageBitmap(lm::newPageBitmap());
  lm::freeImageFile(&image);
  EXPECT_EQ(image, nullptr);
}

TEST(Platform, TicksMoveForward) {
  uint64_t before = lm::currentTicks();
  lm::sleepMs(15);
  // Asks for less than the 15 slept, leaving room for a coarse clock.
  EXPECT_GE(lm::currentTicks() - before, 10u);
}

}  // namespace
