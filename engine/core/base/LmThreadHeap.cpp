#include "core/base/LmThreadHeap.h"

#include <cstdlib>

#include "core/base/LmHugePageReserve.h"

namespace lm {

namespace {

// Under the least size malloc maps on its own (128 KB): a block this size
// comes from the thread's heap.
constexpr size_t kBlock = 120 * 1024;
constexpr size_t kMostBlocks = 64;
// Larger than what malloc keeps aside for reuse without merging: freed, the
// holder joins the free space around it at once.
constexpr size_t kHolder = 4096;

}  // namespace

WarmThreadHeap::WarmThreadHeap(size_t bytes) {
  void* blocks[kMostBlocks] = {};
  size_t taken = 0;
  while (taken < kMostBlocks && taken * kBlock < bytes) {
    blocks[taken] = std::malloc(kBlock);
    if (!blocks[taken]) break;
    ++taken;
  }
  if (taken == 0) return;
  // Taken from the heap's end, right after the blocks.
  holder_ = std::malloc(kHolder);
  pages_ = std::make_shared<PagesToBringIn>();
  for (size_t i = 0; i < taken; ++i) pages_->ranges.emplace_back(blocks[i], kBlock);
  // In the order taken: each block joins the free one before it. Their
  // pages stay mapped while the holder is there, so bringing them in may
  // go on while malloc hands them out again.
  for (size_t i = 0; i < taken; ++i) std::free(blocks[i]);
  if (!bringInOnReserveThread(pages_)) pages_->bringInNow();
}

WarmThreadHeap::~WarmThreadHeap() {
  waitUntilIn();
  std::free(holder_);
}

void WarmThreadHeap::waitUntilIn() const {
  if (pages_) pages_->done.wait(false, std::memory_order_acquire);
}

}  // namespace lm
