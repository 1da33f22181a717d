#include "model/LmTextPool.h"

#include <new>

#include "core/base/LmHugePageReserve.h"

namespace lm {

namespace {

constexpr size_t kBlock = kLargeBlockMapping;

}  // namespace

void LmTextPool::releaseUnused() {
  if (!next_) return;
  releaseLargeBlockTail(blocks_.back(), static_cast<size_t>(next_ - blocks_.back().get()));
}

void* LmTextPool::do_allocate(size_t bytes, size_t alignment) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(next_);
  // Alignments are powers of two: no division for the padding.
  const size_t skip = (0 - at) & (alignment - 1);
  if (bytes + alignment > kBlock) {
    // A text larger than a block gets a block of its own; the current one
    // (the last) stays in use for the texts after it.
    LargeBlock own = allocateLargeBlock(bytes + alignment);
    if (!own) throw std::bad_alloc();
    const uintptr_t first = reinterpret_cast<uintptr_t>(own.get());
    uint8_t* const start = own.get() + (alignment - first % alignment) % alignment;
    blocks_.insert(blocks_.begin(), std::move(own));
    return start;
  }
  if (!next_ || skip + bytes > left_) {
    LargeBlock block = allocateHugePageBlock();
    if (!block) throw std::bad_alloc();
    next_ = block.get();
    left_ = kBlock;
    blocks_.push_back(std::move(block));
    return do_allocate(bytes, alignment);
  }
  uint8_t* const start = next_ + skip;
  next_ = start + bytes;
  left_ -= skip + bytes;
  return start;
}

}  // namespace lm
