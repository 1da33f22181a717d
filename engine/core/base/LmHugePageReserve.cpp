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

HugePageReserve::~HugePageReserve() { release(); }

void HugePageReserve::start(int blocks) {
  std::lock_guard<std::mutex> hold(lock_);
  if (started_) return;
  started_ = true;
  for (int i = 0; i < blocks; ++i) {
    LargeBlock block = allocateLargeBlock(kLargeBlockMapping);
    if (!block) break;
    waiting_.push_back(std::move(block));
  }
  try {
    thread_ = std::thread(&HugePageReserve::fill, this);
  } catch (const std::system_error&) {
    // No thread: the blocks are handed out as they are.
  }
}

LargeBlock HugePageReserve::take() {
  std::unique_lock<std::mutex> hold(lock_);
  filled_.wait(hold, [this] { return !filling_ || !resident_.empty() || !waiting_.empty(); });
  std::vector<LargeBlock>& from = !resident_.empty() ? resident_ : waiting_;
  if (from.empty()) return LargeBlock(nullptr, LargeBlockRelease{});
  LargeBlock block = std::move(from.back());
  from.pop_back();
  return block;
}

void HugePageReserve::release() {
  std::thread thread;
  {
    std::lock_guard<std::mutex> hold(lock_);
    started_ = true;
    stop_ = true;
    thread = std::move(thread_);
  }
  if (thread.joinable()) thread.join();
  std::vector<LargeBlock> waiting, resident;
  std::lock_guard<std::mutex> hold(lock_);
  waiting.swap(waiting_);
  resident.swap(resident_);
}

void HugePageReserve::waitUntilFilled() {
  std::unique_lock<std::mutex> hold(lock_);
  filled_.wait(hold, [this] { return !filling_ && (stop_ || waiting_.empty()); });
}

void HugePageReserve::fill() {
  std::unique_lock<std::mutex> hold(lock_);
  while (!stop_ && !waiting_.empty()) {
    LargeBlock block = std::move(waiting_.back());
    waiting_.pop_back();
    filling_ = true;
    hold.unlock();
    writeIntoEachPage(block.get(), kLargeBlockMapping);
    hold.lock();
    filling_ = false;
    resident_.push_back(std::move(block));
    filled_.notify_all();
  }
}

void reserveHugePagesInBackground() { reserve().start(kReservedHugePages); }

LargeBlock allocateHugePageBlock() {
  LargeBlock block = reserve().take();
  return block ? std::move(block) : allocateLargeBlock(kLargeBlockMapping);
}

void releaseHugePageReserve() { reserve().release(); }

}  // namespace lm
