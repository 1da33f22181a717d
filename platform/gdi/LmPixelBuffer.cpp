/*
 * Creates 32-bit pixel buffers of two kinds and reads single pixels back. Both creators take their
 * memory through one size check: one writes opaque black over all of it, the other leaves the
 * bytes zero and, for a large block, starts a prefault on them. The sizes multiplied here stay
 * small enough because that check limits both sides first.
 */
#include "platform/gdi/LmPixelBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace lm {

PixelBuffer::PixelBuffer(int32_t width, int32_t height, Bytes pixels)
    : width_(width), height_(height), stride_(width * 4), pixels_(std::move(pixels)) {}

PixelBuffer::Bytes PixelBuffer::allocate(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  return allocateLargeBlock(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
}

std::unique_ptr<PixelBuffer> PixelBuffer::create(int32_t width, int32_t height) {
  Bytes pixels = allocate(width, height);
  if (!pixels) return nullptr;
  // Opaque black (B, G, R, A), copied over the buffer in doubling blocks.
  const uint8_t opaqueBlack[4] = {0, 0, 0, 0xFF};
  uint8_t* bytes = pixels.get();
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  std::memcpy(bytes, opaqueBlack, 4);
  // Each pass copies the part already filled, so source and target never overlap; 12 bytes take 4,
  // then a last copy cut to 4.
  for (size_t done = 4; done < size; done *= 2)
    std::memcpy(bytes + done, bytes, std::min(done, size - done));
  return std::unique_ptr<PixelBuffer>(new (std::nothrow) PixelBuffer(width, height, std::move(pixels)));
}

std::unique_ptr<PixelBuffer> PixelBuffer::createBlank(int32_t width, int32_t height) {
  Bytes pixels = allocate(width, height);
  if (!pixels) return nullptr;
  // Read the size now: the deleter that knows it moves into the buffer with the bytes.
  const size_t size = pixels.get_deleter().size;
  std::unique_ptr<PixelBuffer> buffer(new (std::nothrow) PixelBuffer(width, height, std::move(pixels)));
  if (buffer && size >= kLargeBlockMapping)
    buffer->prefault_.reset(new (std::nothrow) BackgroundPrefault(buffer->pixels(), size));
  return buffer;
}

// Does no range check, so x and y must lie inside the buffer. Bytes 10 20 30 FF (hex) give
// 0xFF302010.
uint32_t PixelBuffer::pixel(int32_t x, int32_t y) const {
  const uint8_t* p = pixels() + static_cast<size_t>(y) * stride_ + static_cast<size_t>(x) * 4;
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace lm
