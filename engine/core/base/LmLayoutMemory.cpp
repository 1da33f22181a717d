#include "core/base/LmLayoutMemory.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "core/base/LmLargeBlock.h"

namespace lm {

namespace {

constexpr size_t kBlock = kLargeBlockMapping;
// Places in the block are whole powers of two from this size on; a freed
// place serves the next request of its size.
constexpr size_t kSmallest = 64;
constexpr int kSizes = 16;  // 64 B to 2 MB

int sizeIndex(size_t bytes) {
  int index = 0;
  for (size_t size = kSmallest; size < bytes; size <<= 1) ++index;
  return index;
}

struct Block {
  std::mutex mutex;
  LargeBlock bytes;
  size_t used = 0;
  size_t live = 0;  // places handed out and not given back
  // Freed places of each size, linked through their first word.
  std::array<void*, kSizes> freed{};

  bool holds(const void* p) const {
    const auto* at = static_cast<const uint8_t*>(p);
    return bytes && at >= bytes.get() && at < bytes.get() + kBlock;
  }
  void* take(size_t size) {
    if (size > kBlock) return nullptr;
    const int index = sizeIndex(size);
    if (void* place = freed[index]) {
      freed[index] = *static_cast<void**>(place);
      ++live;
      return place;
    }
    const size_t whole = kSmallest << index;
    if (kBlock - used < whole) return nullptr;
    void* place = bytes.get() + used;
    used += whole;
    ++live;
    return place;
  }
  void giveBack(void* place, size_t size) {
    const int index = sizeIndex(size);
    *static_cast<void**>(place) = freed[index];
    freed[index] = place;
    if (--live > 0) return;
    // Nothing lives in it: the block goes, and the next painted page makes another.
    bytes.reset();
    used = 0;
    freed.fill(nullptr);
  }
};

// Never destroyed: an engine may be freed while the process exits.
Block& theBlock() {
  static Block* block = new Block;
  return *block;
}

}  // namespace

void prepareLayoutMemory() {
  Block& block = theBlock();
  std::lock_guard<std::mutex> lock(block.mutex);
  if (block.bytes) return;
  // Where huge pages are not available its pages come one at a time, as
  // the heap's would.
  block.bytes = allocateLargeBlock(kBlock, LargeBlockEnd::kWholeHugePages);
}

void* allocateLayoutMemory(size_t bytes) {
  Block& block = theBlock();
  {
    std::lock_guard<std::mutex> lock(block.mutex);
    if (block.bytes && bytes > 0)
      if (void* place = block.take(bytes)) return place;
  }
  return ::operator new(bytes);
}

void freeLayoutMemory(void* bytes, size_t size) noexcept {
  if (!bytes) return;
  Block& block = theBlock();
  {
    std::lock_guard<std::mutex> lock(block.mutex);
    if (block.holds(bytes)) {
      block.giveBack(bytes, size);
      return;
    }
  }
  ::operator delete(bytes);
}

bool inLayoutBlock(const void* bytes) {
  Block& block = theBlock();
  std::lock_guard<std::mutex> lock(block.mutex);
  return block.holds(bytes);
}

bool layoutBlockMade() {
  Block& block = theBlock();
  std::lock_guard<std::mutex> lock(block.mutex);
  return static_cast<bool>(block.bytes);
}

}  // namespace lm
