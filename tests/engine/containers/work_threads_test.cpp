#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "containers/LmWorkThreads.h"

namespace {

// Each run waits until all have begun, so only runs side by side get past
// in time; the call returns only after every run has.
TEST(WorkThreads, TheWorkRunsOnAsManyThreadsAtOnceAndAllEndBeforeTheCall) {
  constexpr int kThreads = 4;
  std::mutex lock;
  std::set<std::thread::id> threads;
  std::atomic<int> begun{0};
  std::atomic<int> ended{0};
  lm::runOnThreads(kThreads, [&] {
    {
      std::lock_guard<std::mutex> hold(lock);
      threads.insert(std::this_thread::get_id());
    }
    ++begun;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (begun.load() < kThreads && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::yield();
    ++ended;
  });
  EXPECT_EQ(ended.load(), kThreads);
  EXPECT_EQ(threads.size(), static_cast<size_t>(kThreads));
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 1u);  // the caller is one of them
}

}  // namespace
