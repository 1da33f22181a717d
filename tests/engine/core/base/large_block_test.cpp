#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "core/base/LmLargeBlock.h"

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Every size reads as zero at both ends and takes writes up to its last
// byte; from one huge page up the block starts on a huge-page boundary.
TEST(LargeBlock, IsZeroWritableAndAlignedForEverySize) {
  const size_t sizes[] = {1, 4095, 4096, kHugePage - 1, kHugePage, kHugePage + 1,
                          1000 * 1400 * 4, 3 * kHugePage};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    lm::LargeBlock block = lm::allocateLargeBlock(size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[size - 1], 0);
    EXPECT_EQ(block[size / 2], 0);
    std::memset(block.get(), 0x5A, size);
    EXPECT_EQ(block[size - 1], 0x5A);
    if (size >= kHugePage) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kHugePage, 0u);
    }
  }
}

TEST(LargeBlock, RefusesNothingAndTheImpossible) {
  EXPECT_EQ(lm::allocateLargeBlock(0), nullptr);
  EXPECT_EQ(lm::allocateLargeBlock(SIZE_MAX), nullptr);
  EXPECT_EQ(lm::allocateLargeBlock(SIZE_MAX - kHugePage / 2), nullptr);
}

bool mapped(const uint8_t* page) {
  unsigned char resident = 0;
  return mincore(const_cast<uint8_t*>(page), 1, &resident) == 0;
}

// A page's block maps its own pages and no more (the alignment reserve is
// given back), and its release unmaps every one of them.
TEST(LargeBlock, MapsItsOwnPagesOnlyAndReleasesThem) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = 1000 * 1400 * 4;
  const size_t length = (size + page - 1) / page * page;
  lm::LargeBlock block = lm::allocateLargeBlock(size);
  ASSERT_NE(block, nullptr);
  const uint8_t* start = block.get();
  for (size_t at = 0; at < length; at += page) ASSERT_TRUE(mapped(start + at)) << at;
  EXPECT_FALSE(mapped(start + length));
  block.reset();
  for (size_t at = 0; at < length; at += page) ASSERT_FALSE(mapped(start + at)) << at;
}

}  // namespace
