#include "model/LmTextPool.h"

#include <algorithm>
#include <new>

namespace lm {

namespace {

constexpr size_t kBlock = size_t{2} << 20;

}  // namespace

void LmTextPool::releaseUnused() {
  if (blocks_.empty()) return;
  releaseLargeBlockTail(blocks_.back(), static_cast<size_t>(next_ - blocks_.back().get()));
}

void* LmTextPool::do_allocate(size_t bytes, size_t alignment) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(next_);
  const size_t skip = (alignment - at % alignment) % alignment;
  if (!next_ || skip + bytes > left_) {
    // A text larger than a block gets a block of its own size.
    const size_t size = std::max(bytes + alignment, kBlock);
    LargeBlock block = allocateLargeBlock(size);
    if (!block) throw std::bad_alloc();
    next_ = block.get();
    left_ = size;
    blocks_.push_back(std::move(block));
    return do_allocate(bytes, alignment);
  }
  uint8_t* const start = next_ + skip;
  next_ = start + bytes;
  left_ -= skip + bytes;
  return start;
}

}  // namespace lm
