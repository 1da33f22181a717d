#include "core/base/LmHugePageReserve.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lm {

namespace {

HugePageReserve& reserve() {
  static HugePageReserve instance;
  return instance;
}

}  // namespace

HugePageReserve::~HugePageReserve() {
  release();
  if (thread_.joinable()) thread_.join();
}

void HugePageReserve::start(int blocks) {
  std::lock_guard<std::mutex> hold(lock_);
  if (started_) return;
  started_ = true;
  // As many again are mapped for blocks added later: mapping costs little
  // here, where the open that adds them waits for it.
  for (int i = 0; i < 2 * blocks; ++i) {
    LargeBlock block = allocateLargeBlock(kLargeBlockMapping);
    if (!block) break;
    (i < blocks ? waiting_ : spare_).push_back(std::move(block));
  }
  try {
    thread_ = std::thread(&HugePageReserve::fill, this);
  } catch (const std::system_error&) {
    // No thread: the blocks are handed out as they are.
  }
}

LargeBlock HugePageReserve::take() {
  std::unique_lock<std::mutex> hold(lock_);
  filled_.wait(hold, [this] {
    return stop_ || !filling_ || !resident_.empty() || !waiting_.empty();
  });
  std::vector<LargeBlock>& from = !resident_.empty() ? resident_ : waiting_;
  if (from.empty()) return LargeBlock(nullptr, LargeBlockRelease{});
  LargeBlock block = std::move(from.back());
  from.pop_back();
  return block;
}

void HugePageReserve::addBlock() {
  std::lock_guard<std::mutex> hold(lock_);
  if (stop_ || !thread_.joinable() || spare_.empty()) return;
  waiting_.push_back(std::move(spare_.back()));
  spare_.pop_back();
  more_.notify_one();
}

bool HugePageReserve::bringIn(std::shared_ptr<PagesToBringIn> pages) {
  std::lock_guard<std::mutex> hold(lock_);
  if (stop_ || !thread_.joinable()) return false;
  pages_.push_back(std::move(pages));
  more_.notify_one();
  return true;
}

// Not waiting for the thread, which ends on its own: woken from its wait,
// it would cost the open that gives the reserve back a thread's wake-up.
// A block it is filling meanwhile goes when it is filled.
void HugePageReserve::release() {
  std::vector<LargeBlock> waiting, resident, spare;
  {
    std::lock_guard<std::mutex> hold(lock_);
    started_ = true;
    stop_ = true;
    waiting.swap(waiting_);
    resident.swap(resident_);
    spare.swap(spare_);
  }
  more_.notify_one();
}

void HugePageReserve::waitUntilFilled() {
  std::unique_lock<std::mutex> hold(lock_);
  filled_.wait(hold, [this] { return !filling_ && (stop_ || waiting_.empty()); });
}

// Fills the blocks, then waits for added ones and pages to bring in until
// the reserve is given back. Pages come first: their owner is using them
// already, where a block waits for the book's text to need it.
void HugePageReserve::fill() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    more_.wait(hold, [this] { return stop_ || !pages_.empty() || !waiting_.empty(); });
    if (stop_) break;
    if (!pages_.empty()) {
      bringInPages(hold);
    } else {
      fillBlock(hold);
    }
  }
  for (const std::shared_ptr<PagesToBringIn>& pages : pages_) pages->markDone();
  pages_.clear();
}

void HugePageReserve::bringInPages(std::unique_lock<std::mutex>& hold) {
  std::shared_ptr<PagesToBringIn> pages = std::move(pages_.front());
  pages_.erase(pages_.begin());
  hold.unlock();
  pages->bringInNow();
  hold.lock();
}

void HugePageReserve::fillBlock(std::unique_lock<std::mutex>& hold) {
  LargeBlock block = std::move(waiting_.back());
  waiting_.pop_back();
  filling_ = true;
  hold.unlock();
  touchEachPage(block.get(), kLargeBlockMapping);
  hold.lock();
  filling_ = false;
  if (!stop_) resident_.push_back(std::move(block));
  filled_.notify_all();
}

void reserveHugePagesInBackground() { reserve().start(kReservedHugePages); }

LargeBlock allocateHugePageBlock() {
  LargeBlock block = reserve().take();
  return block ? std::move(block) : allocateLargeBlock(kLargeBlockMapping);
}

bool bringInOnReserveThread(std::shared_ptr<PagesToBringIn> pages) {
  return reserve().bringIn(std::move(pages));
}

LargeBlock borrowHugePageBlock() {
  LargeBlock block = reserve().take();
  if (!block) return allocateLargeBlock(kLargeBlockMapping);
  reserve().addBlock();
  return block;
}

void releaseHugePageReserve() { reserve().release(); }

}  // namespace lm
