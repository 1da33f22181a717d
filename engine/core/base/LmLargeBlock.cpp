#include "core/base/LmLargeBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace lm {

namespace {

constexpr size_t kHugePage = kLargeBlockMapping;

size_t roundUp(size_t size, size_t unit) { return (size + unit - 1) / unit * unit; }

// A mapping of `length` bytes (a multiple of the system page) starting on a
// huge-page boundary: a larger one is made and the ends beyond it given back.
uint8_t* mapAligned(size_t length) {
  const size_t reserved = length + kHugePage;
  void* area = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return nullptr;
  uint8_t* const first = static_cast<uint8_t*>(area);
  uint8_t* const start = reinterpret_cast<uint8_t*>(
      roundUp(reinterpret_cast<uintptr_t>(first), kHugePage));
  if (start > first) munmap(first, static_cast<size_t>(start - first));
  uint8_t* const end = start + length;
  uint8_t* const last = first + reserved;
  if (last > end) munmap(end, static_cast<size_t>(last - end));
  return start;
}

// The length mapped for a block: its last huge page is taken whole when
// asked, or when little of it would go unused. The tail in ordinary pages
// would cost a fresh-page fault for each of them (a page buffer's tail of
// 1.6 MB takes 2 ms to fill the first time, its whole huge page 0.2 ms);
// the unused end of a huge page costs only memory.
size_t mappedLength(size_t size, bool wholeHugePages) {
  const size_t whole = roundUp(size, kHugePage);
  return wholeHugePages || whole - size <= size / 4 ? whole : roundUp(size, systemPage());
}

}  // namespace

size_t systemPage() {
  static const size_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<size_t>(size) : size_t{4096};
  }();
  return page;
}

void LargeBlockRelease::operator()(uint8_t* bytes) const {
  if (!bytes) return;
  if (size < kHugePage)
    std::free(bytes);
  else
    munmap(bytes, mappedLength(size, wholeHugePages));
}

LargeBlock allocateLargeBlock(size_t size, LargeBlockEnd end) {
  if (size == 0 || size > SIZE_MAX / 2) return LargeBlock(nullptr, LargeBlockRelease{size});
  // Below one huge page nothing is gained: calloc, which leaves a fresh
  // block untouched too.
  if (size < kHugePage)
    return LargeBlock(static_cast<uint8_t*>(std::calloc(size, 1)), LargeBlockRelease{size});
  const LargeBlockRelease release{size, end == LargeBlockEnd::kWholeHugePages};
  const size_t length = mappedLength(size, release.wholeHugePages);
  uint8_t* bytes = mapAligned(length);
  // Advice only: when it is refused the block works with ordinary pages.
  if (bytes) madvise(bytes, length / kHugePage * kHugePage, MADV_HUGEPAGE);
  return LargeBlock(bytes, release);
}

void releaseLargeBlockTail(const LargeBlock& block, size_t used) {
  const size_t size = block.get_deleter().size;
  // A smaller block is heap memory, whose untouched pages cost nothing.
  if (!block || size < kHugePage || used >= size) return;
  const size_t from = roundUp(used, systemPage());
  const size_t length = mappedLength(size, block.get_deleter().wholeHugePages);
  if (from < length) madvise(block.get() + from, length - from, MADV_DONTNEED);
}

// Not seen by the thread sanitizer: an owner's plain writes to the same
// bytes meanwhile are what the add of zero is made for.
__attribute__((no_sanitize("thread"))) void touchEachPage(uint8_t* bytes, size_t size,
                                                          const std::atomic<bool>* stop) {
  const size_t page = systemPage();
  // On huge pages the first touch of each brings in all of it and the
  // others cost nothing; stopping is looked at every page.
  for (size_t at = 0; at < size; at += page) {
    if (stop && stop->load(std::memory_order_relaxed)) return;
    __atomic_fetch_add(bytes + at, uint8_t{0}, __ATOMIC_RELAXED);
  }
}

void bringPagesIn(void* bytes, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = systemPage();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(bytes) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes) + size) / page * page;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)bytes;
  (void)size;
#endif
}

}  // namespace lm
