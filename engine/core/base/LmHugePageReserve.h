// A few huge pages made resident ahead, for the first book a process opens.
//
// Opening a book fills a few blocks of one huge page each with its text
// (the text pool), packed archive bytes or members inflated ahead, and on a
// virtual machine a fresh huge page can cost milliseconds the first time it
// is touched.
// The first engine's set-up starts a thread that makes some resident while
// the host goes on; the first open takes them, and what it leaves is given
// back when it ends. A block is filled only while the thread holds it: one
// handed out before races with nothing, it is simply not resident yet.
// Until then the thread also fills blocks in place of those lent to other
// bytes than the text, and brings in pages the open's worker is about to use.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/LmLargeBlock.h"

namespace lm {

// Ranges of pages for the reserve's thread to bring in, and whether it has.
struct PagesToBringIn {
  std::vector<std::pair<void*, size_t>> ranges;
  std::atomic<bool> done{false};

  // The thread touches the ranges no more: their owner may go on.
  void markDone() {
    done.store(true, std::memory_order_release);
    done.notify_all();
  }
  // Brings the ranges in on the calling thread, then marks them done.
  void bringInNow() {
    for (const auto& [bytes, size] : ranges) bringPagesIn(bytes, size);
    markDone();
  }
};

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
  // One more block, filled by the thread like the others, in place of one
  // taken for something the open lets go of soon; at most as many as the
  // reserve started with, and none once it was given back.
  void addBlock();
  // Has the thread bring the pages in before it fills any more blocks,
  // while the caller goes on; false when no thread takes them (given back,
  // or none started). Pages still waiting when the reserve is given back
  // are left as they are and marked done.
  bool bringIn(std::shared_ptr<PagesToBringIn> pages);
  // Unmaps the blocks not taken and lets the thread end; start does
  // nothing afterwards.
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
  std::condition_variable more_;
  std::vector<LargeBlock> spare_;  // mapped for addBlock
  std::vector<LargeBlock> waiting_;
  std::vector<LargeBlock> resident_;
  std::vector<std::shared_ptr<PagesToBringIn>> pages_;
  std::thread thread_;

  void bringInPages(std::unique_lock<std::mutex>& hold);
  void fillBlock(std::unique_lock<std::mutex>& hold);
};

// Blocks the reserve holds: the text pool of a book of a few megabytes.
constexpr int kReservedHugePages = 3;

// Starts the reserve, once for the process; later calls do nothing.
void reserveHugePagesInBackground();

// A block of kLargeBlockMapping bytes of zero: from the reserve while it
// lasts (resident or on its way), else a fresh one; null when memory ran
// out.
LargeBlock allocateHugePageBlock();

// The same, for bytes other than the book's text (packed archive data,
// members inflated ahead): a block taken from the reserve is made again
// there, so that the text still finds the blocks it was kept for.
LargeBlock borrowHugePageBlock();

// Pages brought in on the process's reserve thread; see HugePageReserve.
bool bringInOnReserveThread(std::shared_ptr<PagesToBringIn> pages);

// Gives the blocks not taken back to the system; the reserve is not made
// again.
void releaseHugePageReserve();

}  // namespace lm
