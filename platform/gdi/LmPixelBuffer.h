// A 32-bit pixel buffer: the stand-in for a DIB section. Rows run top-down,
// each pixel is the bytes B, G, R, A with A = 0xFF, rows `stride` bytes apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/base/LmLargeBlock.h"
#include "core/base/LmPrefault.h"

namespace lm {

class PixelBuffer {
 public:
  // The largest buffer the engine makes: 16384 x 16384 pixels.
  static constexpr int32_t kMaxSide = 16384;

  // A new opaque black buffer, or null when a side is below 1, above the
  // limit, or memory ran out.
  static std::unique_ptr<PixelBuffer> create(int32_t width, int32_t height);
  // A buffer of zero bytes for a surface that is painted whole before it is
  // shown (a page): it comes from the system untouched, so making it costs
  // no pass over its bytes, and a page-sized one in huge pages whose fresh
  // pages come in on a thread of their own meanwhile. Null as for create().
  static std::unique_ptr<PixelBuffer> createBlank(int32_t width, int32_t height);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t stride() const { return stride_; }
  uint8_t* pixels() { return pixels_.get(); }
  const uint8_t* pixels() const { return pixels_.get(); }
  uint8_t* row(int32_t y) { return pixels_.get() + static_cast<size_t>(y) * stride_; }

  // The pixel as 0xAARRGGBB, as the bytes B, G, R, A read little-endian.
  uint32_t pixel(int32_t x, int32_t y) const;

 private:
  using Bytes = LargeBlock;

  PixelBuffer(int32_t width, int32_t height, Bytes pixels);
  // Zero bytes for a buffer of that size, or null.
  static Bytes allocate(int32_t width, int32_t height);

  int32_t width_;
  int32_t height_;
  int32_t stride_;
  Bytes pixels_;
  // Declared after the pixels: it goes, and waits, before they do.
  std::unique_ptr<BackgroundPrefault> prefault_;
};

}  // namespace lm
