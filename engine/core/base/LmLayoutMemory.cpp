#include "core/base/LmLayoutMemory.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "core/base/LmLargeBlock.h"
#include "core/base/LmPrefault.h"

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
  std::unique_ptr<BackgroundPrefault> ahead;
  size_t used = 0;
  size_t live = 0;  // places handed out and holds, not given back
  // Freed places of each size, linked through their first word.
  std::array<void*, kSizes> freed{};

  // Where huge pages are not available its pages come one at a time, as
  // the heap's would.
  bool make() {
    if (!bytes) bytes = allocateLargeBlock(kBlock, LargeBlockEnd::kWholeHugePages);
    return static_cast<bool>(bytes);
  }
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
    letGo();
  }
  // One place or hold less; with none left the block goes, and the next
  // painted page or host that shows pages makes another.
  void letGo() {
    if (--live > 0) return;
    ahead.reset();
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
  block.make();
}

bool holdLayoutMemory() {
  Block& block = theBlock();
  std::lock_guard<std::mutex> lock(block.mutex);
  if (!block.make()) return false;
  ++block.live;
  return true;
}

void bringLayoutMemoryIn() {
  Block& block = theBlock();
  std::lock_guard<std::mutex> lock(block.mutex);
  if (block.bytes && !block.ahead)
    block.ahead.reset(new (std::nothrow) BackgroundPrefault(block.bytes.get(), kBlock));
}

void releaseLayoutMemoryHold() {
  Block& block = theBlock();
  std::lock_guard<std::mutex> lock(block.mutex);
  if (block.bytes && block.live > 0) block.letGo();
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
