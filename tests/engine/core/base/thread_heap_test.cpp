#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/base/LmHugePageReserve.h"
#include "core/base/LmThreadHeap.h"
#include "support/resident_pages.h"

namespace {

// Whether the system brings a range in on request (Linux 5.14 on).
bool canBringIn() {
#ifdef MADV_POPULATE_WRITE
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* area = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return false;
  const bool done = madvise(area, page, MADV_POPULATE_WRITE) == 0;
  munmap(area, page);
  return done;
#else
  return false;
#endif
}

// How many of 2 x 16 pages inside blocks allocated on a fresh thread, after
// warming its heap, are in memory before anything writes to them; the pages
// inside each block are never written by malloc.
size_t residentShareAfterWarming(bool onReserveThread) {
  if (onReserveThread) lm::reserveHugePagesInBackground();
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t resident = 0;
  // A thread of its own: a heap no earlier test has used.
  std::thread([&] {
    const lm::WarmThreadHeap warm(512 * 1024);
    warm.waitUntilIn();
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) {
      uint8_t* block = static_cast<uint8_t*>(std::malloc(4 * page));
      blocks.push_back(block);
      const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
      resident += lmtest::residentPages(reinterpret_cast<const uint8_t*>(first), 2 * page);
    }
    for (void* block : blocks) std::free(block);
  }).join();
  if (onReserveThread) lm::releaseHugePageReserve();
  return resident;
}

// Allocations made after warming find their pages in memory, brought in at
// once or on the reserve's thread while the warming thread went on.
// Without the holding block malloc would give the freed blocks back to the
// system and these pages would be fresh again.
TEST(WarmThreadHeap, LaterSmallAllocationsFindTheirPagesInMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocator keeps its own heaps";
#endif
  if (!canBringIn()) GTEST_SKIP() << "the system brings no range in on request";
  EXPECT_EQ(residentShareAfterWarming(false), 32u);
  EXPECT_EQ(residentShareAfterWarming(true), 32u);
}

// Pages queued on the reserve's thread are done with once the reserve is
// given back, brought in or not: the warming ends either way. With the
// reserve gone they are brought in at once.
TEST(WarmThreadHeap, EndsWhenTheReserveIsGivenBack) {
  lm::reserveHugePagesInBackground();
  {
    const lm::WarmThreadHeap warm(256 * 1024);
    lm::releaseHugePageReserve();
    warm.waitUntilIn();
  }
  const lm::WarmThreadHeap afterwards(256 * 1024);
  afterwards.waitUntilIn();
}

}  // namespace
