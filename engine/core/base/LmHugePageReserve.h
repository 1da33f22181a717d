// A few huge pages made resident ahead, for the first book a process opens.
//
// Opening a book fills a few blocks of one huge page each with its text
// (the text pool) or with packed archive bytes, and on a virtual machine a
// fresh huge page can cost milliseconds the first time it is touched.
// The first engine's set-up starts a thread that makes some resident while
// the host goes on; the first open takes them, and what it leaves is given
// back when it ends. A block is filled only while the thread holds it: one
// handed out before races with nothing, it is simply not resident yet.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/LmLargeBlock.h"

namespace lm {

// Blocks of kLargeBlockMapping bytes move from waiting to resident through
// a thread of the reserve's own. A taker gets a resident block if there is
// one, else one still waiting (the thread and the taker then fill pages side
// by side), else the one the thread is filling, once it is filled.
class HugePageReserve {
 public:
  HugePageReserve() = default;
  ~HugePageReserve();
  HugePageReserve(const HugePageReserve&) = delete;
  HugePageReserve& operator=(const HugePageReserve&) = delete;

  // Maps the blocks and starts the thread; only the first call does.
  void start(int blocks);
  // Null once no block is left or the reserve was given back.
  LargeBlock take();
  // Stops the thread and unmaps the blocks not taken; start does nothing
  // afterwards.
  void release();
  // Waits until the thread has filled every block: for tests.
  void waitUntilFilled();

 private:
  void fill();

  std::mutex lock_;
  std::condition_variable filled_;
  bool started_ = false;
  bool stop_ = false;
  bool filling_ = false;
  std::vector<LargeBlock> waiting_;
  std::vector<LargeBlock> resident_;
  std::thread thread_;
};

// Blocks the reserve holds: the text pool of a book of a few megabytes.
constexpr int kReservedHugePages = 3;

// Starts the reserve, once for the process; later calls do nothing.
void reserveHugePagesInBackground();

// A block of kLargeBlockMapping bytes of zero: from the reserve while it
// lasts (resident or on its way), else a fresh one; null when memory ran
// out.
LargeBlock allocateHugePageBlock();

// Gives the blocks not taken back to the system, waiting for the thread
// first; the reserve is not made again.
void releaseHugePageReserve();

}  // namespace lm
