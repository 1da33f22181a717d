// A decoded picture: the form every decoder produces and the canvas draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/imaging/LmPixelRect.h"

namespace lm {

// Pixel memory taken zero-filled from calloc. A large block comes as fresh
// zero pages, so that a picture costs only the pixels its decoder writes:
// a small frame on a large declared canvas does not pay for the canvas.
class PixelBytes {
 public:
  PixelBytes() = default;
  PixelBytes(const PixelBytes& other) = delete;
  PixelBytes& operator=(const PixelBytes& other) = delete;
  PixelBytes(PixelBytes&&) noexcept = default;
  PixelBytes& operator=(PixelBytes&&) noexcept = default;

  // `count` zero bytes in place of the old ones; false, and empty, when
  // the memory cannot be had.
  bool allocate(size_t count);
  void clear() {
    bytes_.reset();
    size_ = 0;
  }

  uint8_t* data() { return bytes_.get(); }
  const uint8_t* data() const { return bytes_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return bytes_.get()[i]; }
  uint8_t operator[](size_t i) const { return bytes_.get()[i]; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> bytes_;
  size_t size_ = 0;
};

// Rows run top-down, each pixel four bytes B, G, R, A with the colour
// premultiplied by alpha (cairo's ARGB32 layout on a little-endian machine),
// so the canvas can draw the pixels without converting them.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAlpha = false;  // some pixel is not fully opaque
  PixelBytes pixels;
  // Set when every pixel outside it is transparent black: a small frame on
  // a large screen, which drawing then reads alone.
  std::optional<PixelRect> onlyWithin;

  int32_t stride() const { return width * 4; }
  bool empty() const { return width <= 0 || height <= 0; }
  uint8_t* row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * stride(); }
  const uint8_t* row(int32_t y) const {
    return pixels.data() + static_cast<size_t>(y) * stride();
  }

  // The pixel at (x, y) as straight (not premultiplied) 0xAARRGGBB.
  uint32_t argbAt(int32_t x, int32_t y) const;
};

// Writes one pixel from straight colour components.
inline void putStraightPixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (a == 255) {
    p[0] = b; p[1] = g; p[2] = r; p[3] = 255;
    return;
  }
  p[0] = static_cast<uint8_t>((b * a + 127) / 255);
  p[1] = static_cast<uint8_t>((g * a + 127) / 255);
  p[2] = static_cast<uint8_t>((r * a + 127) / 255);
  p[3] = a;
}

// Premultiplies a buffer of straight B, G, R, A pixels in place and says
// whether any pixel was translucent.
bool premultiplyBgra(uint8_t* pixels, size_t count);

}  // namespace lm
