#include "platform/gdi/LmPixelBuffer.h"

#include <cstring>
#include <new>

namespace lm {

PixelBuffer::PixelBuffer(int32_t width, int32_t height, std::unique_ptr<uint8_t[]> pixels)
    : width_(width), height_(height), stride_(width * 4), pixels_(std::move(pixels)) {}

std::unique_ptr<PixelBuffer> PixelBuffer::create(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[count * 4]);
  if (!pixels) return nullptr;
  const uint32_t opaqueBlack = 0xFF000000u;
  auto* words = reinterpret_cast<uint32_t*>(pixels.get());
  for (size_t i = 0; i < count; ++i) std::memcpy(words + i, &opaqueBlack, 4);
  return std::unique_ptr<PixelBuffer>(new PixelBuffer(width, height, std::move(pixels)));
}

uint32_t PixelBuffer::pixel(int32_t x, int32_t y) const {
  const uint8_t* p = pixels_.get() + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * 4;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace lm
