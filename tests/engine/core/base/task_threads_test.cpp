#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/base/LmTaskThreads.h"

namespace {

using lm::parkedTaskThreads;
using lm::parkTaskThreads;
using lm::runOnTaskThread;

// A thread parks again just after its work's future is ready. False when
// the count is not reached in a time no working pool comes near.
bool waitUntilParked(int32_t count) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (parkedTaskThreads() != count) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TaskThreads, AParkedThreadRunsTheWorkAndParksAgain) {
  parkTaskThreads(2);
  const int32_t parked = parkedTaskThreads();
  ASSERT_GE(parked, 2);

  std::thread::id ranOn;
  std::future<void> done = runOnTaskThread([&] { ranOn = std::this_thread::get_id(); });
  ASSERT_TRUE(done.valid());
  done.wait();
  EXPECT_NE(ranOn, std::thread::id());
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_TRUE(waitUntilParked(parked));

  // Parking as many again makes no more.
  parkTaskThreads(2);
  EXPECT_EQ(parkedTaskThreads(), parked);
}

// More work at once than threads parked: new threads take the rest, all of
// it runs side by side, and no more than eight stay parked afterwards.
TEST(TaskThreads, WorkBeyondTheParkedThreadsGetsThreadsOfItsOwn) {
  parkTaskThreads(2);
  constexpr int kWork = 12;
  std::latch allRunning(kWork);
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::vector<std::future<void>> done;
  for (int i = 0; i < kWork; ++i) {
    done.push_back(runOnTaskThread([&] {
      {
        std::lock_guard<std::mutex> hold(lock);
        threads.insert(std::this_thread::get_id());
      }
      allRunning.arrive_and_wait();  // returns only when all twelve run at once
    }));
    ASSERT_TRUE(done.back().valid());
  }
  for (std::future<void>& run : done) run.wait();
  EXPECT_EQ(threads.size(), static_cast<size_t>(kWork));
  EXPECT_TRUE(waitUntilParked(8));

  // The threads that ended are joined, and the parked ones serve again.
  std::atomic<int> ran{0};
  std::vector<std::future<void>> more;
  for (int i = 0; i < kWork; ++i) more.push_back(runOnTaskThread([&] { ++ran; }));
  for (std::future<void>& run : more) run.wait();
  EXPECT_EQ(ran.load(), kWork);
}

}  // namespace
