// The page layout's working memory: the rooms of the text windows, the
// arrays of the lines and the hyphenation memo. A book's first page and
// the count of its pages lay out some fifteen pages, which first touch a
// few hundred kilobytes of it: from the heap about 140 fresh pages, each a
// trap of 10 µs or more on a virtual machine, from a huge page one trap.
//
// So for a host that shows pages, this memory comes from one block of a
// huge page while the block has room, and from the heap after. The block is
// made when the host sets its screen size, and its page comes in on a task
// thread as the open ends: at the first page it cost the page up to 4 ms of
// a fresh huge page here, and during the open it would add to the open's
// peak. A process that only counts pages never makes it. The block is
// shared by the engines of the process and given back when nothing lives in
// it and no engine holds it.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace lm {

// Makes the block if there is none; the painting of a page calls it.
void prepareLayoutMemory();

// Makes the block if there is none and keeps it until the hold is let go:
// an engine that shows pages holds it from its screen size on. False when
// there is no block to hold.
bool holdLayoutMemory();
void releaseLayoutMemoryHold();

// Brings the block's pages in on a task thread, once: an open calls it when
// it has let go of what it took and no longer needs, so that the block is
// never resident beside it.
void bringLayoutMemoryIn();

// `bytes` of the layout's memory, aligned for any type; throws
// std::bad_alloc when memory ran out. Given back with the same size.
void* allocateLayoutMemory(size_t bytes);
void freeLayoutMemory(void* bytes, size_t size) noexcept;

// Whether the place came from the block, and whether there is a block:
// for tests.
bool inLayoutBlock(const void* bytes);
bool layoutBlockMade();

template <class T>
struct LayoutAllocator {
  using value_type = T;

  LayoutAllocator() = default;
  template <class U>
  LayoutAllocator(const LayoutAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateLayoutMemory(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { freeLayoutMemory(p, n * sizeof(T)); }

  friend bool operator==(const LayoutAllocator&, const LayoutAllocator&) { return true; }
};

template <class T>
using LayoutVector = std::vector<T, LayoutAllocator<T>>;

// An array of the layout's memory, left unfilled.
template <class T>
struct LayoutArrayRelease {
  size_t count = 0;
  void operator()(T* items) const noexcept { freeLayoutMemory(items, count * sizeof(T)); }
};

template <class T>
using LayoutArray = std::unique_ptr<T[], LayoutArrayRelease<T>>;

template <class T>
LayoutArray<T> makeLayoutArray(size_t count) {
  static_assert(std::is_trivially_default_constructible_v<T> &&
                std::is_trivially_destructible_v<T>);
  LayoutAllocator<T> allocator;
  return LayoutArray<T>(allocator.allocate(count), LayoutArrayRelease<T>{count});
}

}  // namespace lm
