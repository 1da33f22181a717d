#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "platform/gdi/LmPixelBuffer.h"

namespace {

// A page-sized blank buffer brings its pages in on a thread of its own,
// writing into each; bytes written right after the buffer is made, where
// that thread writes, must be neither overwritten by it nor race with it.
TEST(PixelBuffer, ABlankPageBufferKeepsWhatIsWrittenAtOnce) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (int round = 0; round < 4; ++round) {
    std::unique_ptr<lm::PixelBuffer> buffer = lm::PixelBuffer::createBlank(1000, 1400);
    ASSERT_NE(buffer, nullptr);
    const size_t size = static_cast<size_t>(buffer->stride()) * buffer->height();
    uint8_t* pixels = buffer->pixels();
    for (size_t at = 0; at < size; at += page) pixels[at] = static_cast<uint8_t>(at / page | 1);
    for (size_t at = 0; at < size; at += page)
      ASSERT_EQ(pixels[at], static_cast<uint8_t>(at / page | 1)) << at;
    EXPECT_EQ(buffer->pixel(999, 1399), 0u);
  }
}

}  // namespace
