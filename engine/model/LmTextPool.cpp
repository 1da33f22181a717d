#include "model/LmTextPool.h"

#include <new>

#include "core/base/LmHugePageReserve.h"

namespace lm {

namespace {

constexpr size_t kBlock = kLargeBlockMapping;

// The bytes to skip from p to the next multiple of alignment, a power of
// two: a mask, not a division, as every paragraph's text asks for one.
size_t paddingTo(const uint8_t* p, size_t alignment) {
  return (0 - reinterpret_cast<uintptr_t>(p)) & (alignment - 1);
}

}  // namespace

void LmTextPool::releaseUnused() {
  if (!next_) return;
  releaseLargeBlockTail(blocks_.back(), static_cast<size_t>(next_ - blocks_.back().get()));
}

void* LmTextPool::do_allocate(size_t bytes, size_t alignment) {
  const size_t skip = paddingTo(next_, alignment);
  if (bytes + alignment > kBlock) {
    // A text larger than a block gets a block of its own; the current one
    // (the last) stays in use for the texts after it.
    LargeBlock own = allocateLargeBlock(bytes + alignment);
    if (!own) throw std::bad_alloc();
    uint8_t* const start = own.get() + paddingTo(own.get(), alignment);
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
