/*
 * Manages zero-filled pixel memory and converts between straight and premultiplied colour.
 */
#include "platform/imaging/LmPicture.h"

namespace lm {

bool PixelBytes::allocate(size_t count) {
  // The old block is freed first, so a failed request leaves the buffer empty.
  clear();
  if (count == 0) return true;
  bytes_.reset(static_cast<uint8_t*>(std::calloc(count, 1)));
  if (!bytes_) return false;
  size_ = count;
  return true;
}

uint32_t Picture::argbAt(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = row(y) + static_cast<size_t>(x) * 4;
  uint32_t a = p[3];
  uint32_t r = p[2], g = p[1], b = p[0];
  if (a != 255) {
    if (a == 0) return 0;
    // Undoes the premultiplication with rounding: stored 64 at alpha 128 gives (64 * 255 + 64) /
    // 128 = 128. A stored colour above its alpha would exceed 255, hence the clamps below.
    r = (r * 255 + a / 2) / a;
    g = (g * 255 + a / 2) / a;
    b = (b * 255 + a / 2) / a;
    if (r > 255) r = 255;
    if (g > 255) g = 255;
    if (b > 255) b = 255;
  }
  return (a << 24) | (r << 16) | (g << 8) | b;
}

bool premultiplyBgra(uint8_t* pixels, size_t count) {
  bool translucent = false;
  for (size_t i = 0; i < count; ++i, pixels += 4) {
    uint8_t a = pixels[3];
    if (a == 255) continue;
    translucent = true;
    // The components are passed by value, so overwriting the same pixel is harmless.
    putStraightPixel(pixels, pixels[2], pixels[1], pixels[0], a);
  }
  return translucent;
}

}  // namespace lm
