#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "core/base/LmHugePageReserve.h"
#include "support/resident_pages.h"

namespace {

constexpr size_t kBlock = lm::kLargeBlockMapping;

void expectZeroAndWritable(const lm::LargeBlock& block) {
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % kBlock, 0u);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[kBlock / 2], 0);
  EXPECT_EQ(block[kBlock - 1], 0);
  std::memset(block.get(), 0x3C, kBlock);
  EXPECT_EQ(block[kBlock - 1], 0x3C);
}

// Each block goes out once, resident, zero and whole; then none is left,
// and starting again makes no more.
TEST(HugePageReserve, HandsOutEachFilledBlockOnce) {
  lm::HugePageReserve reserve;
  reserve.start(3);
  reserve.waitUntilFilled();
  std::set<uint8_t*> seen;
  std::vector<lm::LargeBlock> taken;
  for (int i = 0; i < 3; ++i) {
    taken.push_back(reserve.take());
    ASSERT_NE(taken.back(), nullptr);
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(lmtest::residentPages(taken.back().get(), kBlock), kBlock / page);
    expectZeroAndWritable(taken.back());
    seen.insert(taken.back().get());
  }
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_EQ(reserve.take(), nullptr);
  reserve.start(3);
  EXPECT_EQ(reserve.take(), nullptr);
}

// Takers that come while the thread fills get distinct blocks, and what
// each writes is all its block holds afterwards.
TEST(HugePageReserve, TakersWhileItFillsGetBlocksOfTheirOwn) {
  constexpr int kTakers = 4;
  lm::HugePageReserve reserve;
  reserve.start(kTakers);
  std::vector<lm::LargeBlock> taken(kTakers);
  std::vector<std::thread> takers;
  for (int i = 0; i < kTakers; ++i)
    takers.emplace_back([&, i] {
      taken[static_cast<size_t>(i)] = reserve.take();
      if (taken[static_cast<size_t>(i)])
        std::memset(taken[static_cast<size_t>(i)].get(), i + 1, kBlock);
    });
  for (std::thread& taker : takers) taker.join();
  for (int i = 0; i < kTakers; ++i) {
    const lm::LargeBlock& block = taken[static_cast<size_t>(i)];
    ASSERT_NE(block, nullptr) << i;
    for (size_t at = 0; at < kBlock; at += 4096) ASSERT_EQ(block[at], i + 1) << i << " " << at;
  }
  EXPECT_EQ(reserve.take(), nullptr);
}

// Given back, even while it fills, it hands out nothing more; a block taken
// before stays the taker's.
TEST(HugePageReserve, GivenBackItHandsOutNothing) {
  for (int round = 0; round < 4; ++round) {
    lm::HugePageReserve reserve;
    reserve.start(4);
    lm::LargeBlock kept = reserve.take();
    reserve.release();
    EXPECT_EQ(reserve.take(), nullptr);
    reserve.start(4);
    EXPECT_EQ(reserve.take(), nullptr);
    expectZeroAndWritable(kept);
  }
  lm::HugePageReserve never;
  EXPECT_EQ(never.take(), nullptr);
}

// A block added in place of one taken comes resident like the first ones,
// as many times as the reserve started with blocks and no more; once given
// back, none is added.
TEST(HugePageReserve, AddedBlocksReplaceTakenOnesUpToItsSize) {
  lm::HugePageReserve reserve;
  reserve.start(2);
  std::vector<lm::LargeBlock> taken;
  for (int i = 0; i < 2; ++i) taken.push_back(reserve.take());
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (int i = 0; i < 3; ++i) reserve.addBlock();
  reserve.waitUntilFilled();
  for (int i = 0; i < 2; ++i) {
    taken.push_back(reserve.take());
    ASSERT_NE(taken.back(), nullptr) << i;
    EXPECT_EQ(lmtest::residentPages(taken.back().get(), kBlock), kBlock / page);
    expectZeroAndWritable(taken.back());
  }
  EXPECT_EQ(reserve.take(), nullptr);
  reserve.release();
  lm::HugePageReserve released;
  released.start(2);
  released.release();
  released.addBlock();
  EXPECT_EQ(released.take(), nullptr);
}

// The process's own reserve always answers, from itself or fresh memory.
TEST(HugePageReserve, AllocateAlwaysGivesAWholeBlock) {
  lm::reserveHugePagesInBackground();
  for (int i = 0; i < lm::kReservedHugePages + 2; ++i) expectZeroAndWritable(lm::allocateHugePageBlock());
  lm::releaseHugePageReserve();
  expectZeroAndWritable(lm::allocateHugePageBlock());
}

}  // namespace
