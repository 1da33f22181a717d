/*
 * Sizes page bitmaps in powers of two, lists the installed fonts, and wraps the clock and sleep. A
 * bitmap starts in newPageBitmap, gets its buffer from createPageBitmap and gives it up in
 * releasePageBitmap. The struct owns the buffer, and pixels and stride come from it, so the three
 * are set and cleared together.
 */
#include "core/LmPlatform.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/fonts/LmFontFamilies.h"
#include "platform/gdi/LmPixelBuffer.h"

namespace lm {

uint32_t nextPowerOfTwo(uint32_t value) {
  if (value == 0) return 0;
  // The cap keeps power from shifting out to 0, which would never end the loop for values above 1
  // << 31; 600 gives 1024.
  uint32_t power = 1;
  while (power < value && power < (1u << 30)) power <<= 1;
  return power;
}

LmPageBitmap newPageBitmap() {
  LmPageBitmap bitmap{};
  bitmap.generation = -100;
  bitmap.position = -100;
  // No rounded size is -1, so the first createPageBitmap call cannot take its same-size exit.
  bitmap.width = -1;
  bitmap.height = -1;
  return bitmap;
}

PixelBuffer* pageBitmapBuffer(const LmPageBitmap& bitmap) {
  return static_cast<PixelBuffer*>(bitmap.bitmap);
}

void releasePageBitmap(LmPageBitmap& bitmap) {
  delete pageBitmapBuffer(bitmap);
  bitmap.bitmap = nullptr;
  bitmap.pixels = nullptr;
  bitmap.stride = 0;
}

int32_t createPageBitmap(LmPageBitmap& bitmap, int32_t width, int32_t height, int32_t* counter) {
  int32_t roundedWidth = static_cast<int32_t>(nextPowerOfTwo(static_cast<uint32_t>(std::max(width, 0))));
  int32_t roundedHeight = static_cast<int32_t>(nextPowerOfTwo(static_cast<uint32_t>(std::max(height, 0))));
  // Sizes are compared after rounding: going from 600x800 to 700x900 keeps the 1024x1024 buffer.
  if (roundedWidth == bitmap.width && roundedHeight == bitmap.height) return 0;
  bitmap.width = roundedWidth;
  bitmap.height = roundedHeight;
  releasePageBitmap(bitmap);
  if (width <= 0) return 0;
  if (counter) ++*counter;
  std::unique_ptr<PixelBuffer> buffer = PixelBuffer::create(roundedWidth, roundedHeight);
  if (!buffer) return -1;
  bitmap.pixels = buffer->pixels();
  bitmap.stride = buffer->stride();
  bitmap.bitmap = buffer.release();
  return 1;
}

LmPageBitmap* loadImageFile(int32_t, const char16_t* path, bool) {
  if (!path || !*path) return nullptr;
  return nullptr;  // no picture decoders yet
}

LmPageBitmap** freeImageFile(LmPageBitmap** image) {
  if (image && *image) {
    releasePageBitmap(**image);
    delete *image;
    *image = nullptr;
  }
  return image;
}

// A short name can lie inside the string object itself, so a pointer taken before the last
// push_back could dangle.
int32_t enumerateFontFamilies(LmFontList& fonts) {
  for (std::u16string& family : installedFontFamilies()) {
    LmOneFont font{};
    font.familyText = std::move(family);
    fonts.push_back(std::move(font));
  }
  // Point at the names only now: the list no longer moves.
  for (LmOneFont& font : fonts)
    font.familyName = font.familyText.empty() ? nullptr : font.familyText.c_str();
  return 0;
}

// Steady time, untouched by changes to the wall clock; only the difference between two calls means
// anything.
uint64_t currentTicks() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleepMs(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace lm
