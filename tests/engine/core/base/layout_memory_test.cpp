#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/LmLargeBlock.h"
#include "core/base/LmLayoutMemory.h"

namespace {

using lm::allocateLayoutMemory;
using lm::freeLayoutMemory;
using lm::inLayoutBlock;

// A place and its size, given back when it goes.
struct Place {
  void* bytes;
  size_t size;
  explicit Place(size_t n) : bytes(allocateLayoutMemory(n)), size(n) {}
  ~Place() { freeLayoutMemory(bytes, size); }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;
};

// Each test leaves nothing in the block, so that it goes again.
TEST(LayoutMemory, TheBlockServesAfterAPageIsPaintedAndGoesWhenEmpty) {
  {
    Place before(1000);
    EXPECT_FALSE(inLayoutBlock(before.bytes));  // no block yet: the heap's
  }
  lm::prepareLayoutMemory();
  void* first = nullptr;
  {
    Place line(1000);
    Place room(512 * 1024);
    EXPECT_TRUE(inLayoutBlock(line.bytes));
    EXPECT_TRUE(inLayoutBlock(room.bytes));
    std::memset(room.bytes, 0x5A, room.size);
    first = line.bytes;
    lm::prepareLayoutMemory();  // a later page makes no other block
    Place again(1000);
    EXPECT_TRUE(inLayoutBlock(again.bytes));
    EXPECT_NE(again.bytes, line.bytes);
  }
  // Everything was given back, so the block went with it.
  EXPECT_FALSE(inLayoutBlock(first));
  {
    Place after(1000);
    EXPECT_FALSE(inLayoutBlock(after.bytes));
  }
}

// A hold keeps the block while no place lives in it, and places come from
// it, also while its pages are brought in; letting go of the last hold and
// place gives it back.
TEST(LayoutMemory, AHeldBlockServesAndGoesWithItsLastHold) {
  ASSERT_FALSE(lm::layoutBlockMade());
  ASSERT_TRUE(lm::holdLayoutMemory());
  ASSERT_TRUE(lm::holdLayoutMemory());  // a second engine holds the same block
  EXPECT_TRUE(lm::layoutBlockMade());
  lm::bringLayoutMemoryIn();
  lm::bringLayoutMemoryIn();  // once is enough: the second does nothing
  {
    Place room(512 * 1024);
    EXPECT_TRUE(inLayoutBlock(room.bytes));
    std::memset(room.bytes, 0x5A, room.size);  // while its pages are brought in
    lm::releaseLayoutMemoryHold();
    lm::releaseLayoutMemoryHold();
    EXPECT_TRUE(lm::layoutBlockMade());  // the room still lives in it
    EXPECT_EQ(static_cast<uint8_t*>(room.bytes)[room.size - 1], 0x5A);
  }
  EXPECT_FALSE(lm::layoutBlockMade());
}

// A freed place serves the next request of its size; when the block is
// full the heap serves, and each place goes back where it came from.
TEST(LayoutMemory, FreedPlacesServeAgainAndTheHeapServesPastTheBlock) {
  lm::prepareLayoutMemory();
  Place keep(64);  // keeps the block while places come and go
  void* freed = nullptr;
  {
    Place line(1024);
    freed = line.bytes;
  }
  {
    Place line(1000);  // the same size once rounded up
    EXPECT_EQ(line.bytes, freed);
  }
  std::vector<std::unique_ptr<Place>> rooms;
  while (rooms.size() < 8) rooms.push_back(std::make_unique<Place>(512 * 1024));
  int inBlock = 0;
  for (const auto& room : rooms) {
    inBlock += inLayoutBlock(room->bytes);
    std::memset(room->bytes, 0x33, room->size);  // the heap's and the block's alike
  }
  EXPECT_EQ(inBlock, 3);  // 2 MB less what is taken already: three rooms
  EXPECT_FALSE(inLayoutBlock(rooms.back()->bytes));
}

// Lines, windows and the memo are used from the host's thread and from
// jobs: places handed out at the same time never overlap.
TEST(LayoutMemory, ThreadsGetPlacesOfTheirOwn) {
  lm::prepareLayoutMemory();
  Place keep(64);
  std::vector<std::thread> threads;
  std::vector<int> damaged(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &damaged] {
      for (int round = 0; round < 2000; ++round) {
        const size_t size = size_t{64} << (round % 6);
        Place place(size);
        std::memset(place.bytes, t + 1, size);
        std::this_thread::yield();
        const auto* bytes = static_cast<const uint8_t*>(place.bytes);
        for (size_t i = 0; i < size; ++i) damaged[t] += bytes[i] != t + 1;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(damaged, std::vector<int>(4, 0));
}

TEST(LayoutMemory, VectorsAndArraysUseIt) {
  lm::prepareLayoutMemory();
  lm::LayoutVector<int32_t> widths;
  widths.reserve(128);
  EXPECT_TRUE(inLayoutBlock(widths.data()));
  for (int32_t i = 0; i < 1000; ++i) widths.push_back(i);  // grows within the block
  EXPECT_EQ(widths[999], 999);
  lm::LayoutArray<uint64_t> room = lm::makeLayoutArray<uint64_t>(4096);
  EXPECT_TRUE(inLayoutBlock(room.get()));
  room[4095] = 7;
  EXPECT_EQ(room[4095], 7u);
}

}  // namespace
