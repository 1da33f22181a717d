// A thread's heap brought in ahead of a burst of small allocations.
//
// glibc gives each thread a heap of its own, grows it a page at a time and
// brings each fresh page in on its first write. On a virtual machine such a
// fault costs some 10 us; asking the system to bring a whole range in at
// one go costs about 1 us a page, and nothing to the thread when another
// thread asks. The thread's first write to such a page still traps into the
// virtual machine (some 5 us): about half a fault is saved. Blocks of the
// heap are taken and given back to malloc, which then serves the small
// allocations that follow from them, while their pages are brought in.
#pragma once

#include <cstddef>
#include <memory>

namespace lm {

struct PagesToBringIn;

class WarmThreadHeap {
 public:
  // Brings in about `bytes` of the calling thread's heap (nothing for 0):
  // on the huge-page reserve's thread while the caller goes on, where that
  // thread is still there, else at once. A small block taken after them
  // holds them in the heap: without it malloc would give them back to the
  // system at once.
  explicit WarmThreadHeap(size_t bytes);
  // Waits until the pages are in, then frees the holding block: what the
  // work left unused may go back.
  ~WarmThreadHeap();
  WarmThreadHeap(const WarmThreadHeap&) = delete;
  WarmThreadHeap& operator=(const WarmThreadHeap&) = delete;

  // Waits until the pages are in: for tests.
  void waitUntilIn() const;

 private:
  void* holder_ = nullptr;
  std::shared_ptr<PagesToBringIn> pages_;
};

}  // namespace lm
