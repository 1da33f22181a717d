// Makes a fresh large block's pages resident on a thread of its own, while
// the caller goes on with other work. A page buffer is made when the screen
// size is set, before the book is opened, and painted whole for the first
// page: its fresh pages then cost the first page nothing, as they come in
// while the book is parsed. A fresh page is dear on a virtual machine.
//
// The thread writes a zero into each page of the block (writeIntoEachPage),
// so the block is the thread's until the object goes: no one else reads or
// writes it before.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace lm {

class BackgroundPrefault {
 public:
  // Starts on the `size` bytes at `bytes`, zero bytes no one else touches
  // until this object goes; nothing is done where no thread can be made.
  BackgroundPrefault(uint8_t* bytes, size_t size);
  // Stops the work at the next page and waits for it: the block is then
  // the caller's again.
  ~BackgroundPrefault();
  BackgroundPrefault(const BackgroundPrefault&) = delete;
  BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;

  // Waits until the thread has written every page: for tests.
  void wait();

 private:
  void run(uint8_t* bytes, size_t size);

  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace lm
