// Makes a fresh large block's pages resident on a thread of its own, while
// the caller goes on with other work. A page buffer is made when the screen
// size is set, before the book is opened, and painted whole for the first
// page: its fresh pages then cost the first page nothing, as they come in
// while the book is parsed. A fresh page is dear on a virtual machine.
//
// The pages are asked for as for a write but not written: whoever writes
// the block meanwhile races with nothing. The object stops the work at the
// next step and waits for it before it goes, so it must go before the block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace lm {

class BackgroundPrefault {
 public:
  // Starts on the `size` bytes at `bytes`, a block of its own mapping (from
  // allocateLargeBlock); nothing is done where the system cannot.
  BackgroundPrefault(uint8_t* bytes, size_t size);
  ~BackgroundPrefault();
  BackgroundPrefault(const BackgroundPrefault&) = delete;
  BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;

  // Waits until the work is done (or given up): for tests.
  void wait();

 private:
  void run(uint8_t* bytes, size_t size);

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace lm
