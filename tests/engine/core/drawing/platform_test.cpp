#include <gtest/gtest.h>

#include "core/drawing/LmPlatform.h"
#include "platform/gdi/LmPixelBuffer.h"

namespace {

TEST(Platform, NextPowerOfTwo) {
  const std::pair<uint32_t, uint32_t> cases[] = {{1, 1},       {2, 2},       {3, 4},
                                                 {800, 1024},  {1024, 1024}, {1025, 2048},
                                                 {0, 0},       {1u << 30, 1u << 30}};
  for (auto [value, expected] : cases) EXPECT_EQ(lm::nextPowerOfTwo(value), expected) << value;
}

TEST(Platform, NewPixelBuffersAreOpaqueBlackToTheLastByte) {
  for (auto [width, height] : {std::pair{1, 1}, {3, 5}, {7, 3}, {1280, 800}}) {
    auto buffer = lm::PixelBuffer::create(width, height);
    ASSERT_NE(buffer, nullptr);
    int wrong = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) wrong += buffer->pixel(x, y) != 0xFF000000u;
    EXPECT_EQ(wrong, 0) << width << "x" << height;
  }
}

TEST(Platform, PageBitmapsGrowByPowersOfTwo) {
  LmPageBitmap bitmap = lm::newPageBitmap();
  int32_t generation = 0;
  EXPECT_EQ(lm::createPageBitmap(bitmap, 800, 600, &generation), 1);
  EXPECT_EQ(bitmap.width, 1024);
  EXPECT_EQ(bitmap.height, 1024);
  EXPECT_EQ(bitmap.stride, 4096);
  ASSERT_NE(bitmap.pixels, nullptr);
  EXPECT_EQ(lm::pageBitmapBuffer(bitmap)->pixel(1023, 1023), 0xFF000000u);
  EXPECT_EQ(generation, 1);
  EXPECT_EQ(lm::createPageBitmap(bitmap, 900, 700, &generation), 0);
  EXPECT_EQ(generation, 1);
  EXPECT_EQ(lm::createPageBitmap(bitmap, 1100, 600, &generation), 1);
  EXPECT_EQ(bitmap.width, 2048);
  EXPECT_EQ(bitmap.height, 1024);
  EXPECT_EQ(generation, 2);
  EXPECT_EQ(lm::createPageBitmap(bitmap, 0, 0), 0);  // width 0 releases
  EXPECT_EQ(bitmap.pixels, nullptr);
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
  EXPECT_GE(lm::currentTicks() - before, 10u);
}

}  // namespace
