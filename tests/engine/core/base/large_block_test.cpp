#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/base/LmLargeBlock.h"
#include "core/base/LmPrefault.h"
#include "support/resident_pages.h"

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

// A block maps its own pages and no more (the alignment reserve is given
// back): up to the page of its last byte, or through its last huge page
// when at most a quarter more is taken or whole huge pages are asked for.
// Its release unmaps every one.
TEST(LargeBlock, MapsItsOwnPagesOnlyAndReleasesThem) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  using End = lm::LargeBlockEnd;
  struct Case {
    size_t size;
    End end;
    size_t mappedLength;
  };
  const Case cases[] = {
      {1000 * 1400 * 4, End::kFitted, 3 * kHugePage},  // a page's pixels: 0.7 MB more
      {2500000, End::kFitted, (2500000 + page - 1) / page * page},  // 1.7 MB more: no
      {2500000, End::kWholeHugePages, 2 * kHugePage},
      {2 * kHugePage, End::kFitted, 2 * kHugePage},
      {2 * kHugePage, End::kWholeHugePages, 2 * kHugePage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    lm::LargeBlock block = lm::allocateLargeBlock(c.size, c.end);
    ASSERT_NE(block, nullptr);
    const uint8_t* start = block.get();
    for (size_t at = 0; at < c.mappedLength; at += page) ASSERT_TRUE(mapped(start + at)) << at;
    EXPECT_FALSE(mapped(start + c.mappedLength));
    block.reset();
    for (size_t at = 0; at < c.mappedLength; at += page) ASSERT_FALSE(mapped(start + at)) << at;
  }
}

// Every page comes in, and the block is still all zero bytes when the work
// is done: the zeros written are the block's own.
TEST(BackgroundPrefault, BringsEveryPageInAndLeavesTheBlockBlank) {
  const size_t size = 1000 * 1400 * 4;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  lm::LargeBlock block = lm::allocateLargeBlock(size);
  ASSERT_NE(block, nullptr);
  {
    lm::BackgroundPrefault prefault(block.get(), size);
    prefault.wait();
    EXPECT_EQ(lmtest::residentPages(block.get(), size), (size + page - 1) / page);
  }
  const std::vector<uint8_t> zeros(size, 0);
  EXPECT_EQ(std::memcmp(block.get(), zeros.data(), size), 0);
}

// The owner may write the block while its pages are brought in: every
// byte it wrote stays as written.
TEST(BackgroundPrefault, TheOwnersWritesMeanwhileStay) {
  const size_t size = 3 * kHugePage;
  for (int round = 0; round < 4; ++round) {
    lm::LargeBlock block = lm::allocateLargeBlock(size);
    ASSERT_NE(block, nullptr);
    {
      lm::BackgroundPrefault prefault(block.get(), size);
      for (size_t at = 0; at < size; ++at) block[at] = static_cast<uint8_t>(at % 251 + 1);
      prefault.wait();
    }
    size_t wrong = 0;
    for (size_t at = 0; at < size; ++at) wrong += block[at] != static_cast<uint8_t>(at % 251 + 1);
    EXPECT_EQ(wrong, 0u) << round;
  }
}

// Going at once stops the work and waits for it, so that the block can go
// right after; nothing at all is a valid block too.
TEST(BackgroundPrefault, GoingAtOnceLeavesTheBlockFreeToGo) {
  for (int i = 0; i < 8; ++i) {
    lm::LargeBlock block = lm::allocateLargeBlock(3 * kHugePage);
    ASSERT_NE(block, nullptr);
    { lm::BackgroundPrefault prefault(block.get(), 3 * kHugePage); }
    block.reset();
  }
  lm::BackgroundPrefault none(nullptr, 0);
  none.wait();
}

}  // namespace
