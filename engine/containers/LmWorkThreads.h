// A few threads on one piece of work for a moment: the calling thread and up
// to three task threads, handed the work and waited for in one call. The
// work hands its items out itself (an atomic index); a thread that cannot be
// had is done without, the others take its share.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace lm {

// Threads worth running on that many items: the hardware's, at most four,
// never more than the items, at least one.
int32_t workThreadsFor(size_t items);

// Runs work on the calling thread and on threads - 1 task threads at once;
// returns when every run has returned.
void runOnThreads(int32_t threads, const std::function<void()>& work);

// Waits, asleep, while the value another thread publishes keeps
// keepWaiting(value) true.
template <typename T, typename Predicate>
void waitWhile(const std::atomic<T>& value, Predicate keepWaiting) {
  for (T seen = value.load(std::memory_order_acquire); keepWaiting(seen);
       seen = value.load(std::memory_order_acquire))
    value.wait(seen, std::memory_order_acquire);
}

}  // namespace lm
