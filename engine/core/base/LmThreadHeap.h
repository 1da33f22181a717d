// A thread's heap brought in ahead of a burst of small allocations.
//
// glibc gives each thread a heap of its own, grows it a page at a time and
// brings each fresh page in on its first write. On a virtual machine such a
// fault costs some 10 us; asking the system to bring a whole range in at
// one go costs a tenth of that a page. Blocks of the heap are taken, brought
// in and given back to malloc, which then serves the small allocations that
// follow from them.
#pragma once

#include <cstddef>

namespace lm {

class WarmThreadHeap {
 public:
  // Brings in about `bytes` of the calling thread's heap (nothing for 0).
  // A small block taken after them holds them in the heap: without it
  // malloc would give them back to the system at once.
  explicit WarmThreadHeap(size_t bytes);
  // Frees the holding block: what the work left unused may go back.
  ~WarmThreadHeap();
  WarmThreadHeap(const WarmThreadHeap&) = delete;
  WarmThreadHeap& operator=(const WarmThreadHeap&) = delete;

 private:
  void* holder_ = nullptr;
};

}  // namespace lm
