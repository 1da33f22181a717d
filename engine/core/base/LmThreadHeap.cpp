#include "core/base/LmThreadHeap.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#include "core/base/LmLargeBlock.h"

namespace lm {

namespace {

// Under the least size malloc maps on its own (128 KB): a block this size
// comes from the thread's heap.
constexpr size_t kBlock = 120 * 1024;
constexpr size_t kMostBlocks = 64;
// Larger than what malloc keeps aside for reuse without merging: freed, the
// holder joins the free space around it at once.
constexpr size_t kHolder = 4096;

// Brings in the whole pages inside a block, where the system can do it at
// one go; elsewhere they come in on their first write as before.
void bringIn(void* block, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = systemPage();
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) / page * page;
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace

WarmThreadHeap::WarmThreadHeap(size_t bytes) {
  void* blocks[kMostBlocks] = {};
  size_t taken = 0;
  while (taken < kMostBlocks && taken * kBlock < bytes) {
    blocks[taken] = std::malloc(kBlock);
    if (!blocks[taken]) break;
    bringIn(blocks[taken], kBlock);
    ++taken;
  }
  // Taken from the heap's end, right after the blocks.
  holder_ = taken > 0 ? std::malloc(kHolder) : nullptr;
  // In the order taken: each block joins the free one before it.
  for (size_t i = 0; i < taken; ++i) std::free(blocks[i]);
}

WarmThreadHeap::~WarmThreadHeap() { std::free(holder_); }

}  // namespace lm
