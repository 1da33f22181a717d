#include "containers/LmWorkThreads.h"

#include <algorithm>
#include <exception>
#include <future>
#include <thread>
#include <vector>

#include "core/base/LmTaskThreads.h"

namespace lm {

namespace {

constexpr size_t kMaxWorkThreads = 4;

// The system answers the processor count by reading a file, some tens of
// microseconds each time: it is asked once.
size_t hardwareThreads() {
  static const size_t count = std::max(1u, std::thread::hardware_concurrency());
  return count;
}

}  // namespace

int32_t workThreadsFor(size_t items) {
  return static_cast<int32_t>(
      std::max<size_t>(1, std::min({hardwareThreads(), kMaxWorkThreads, items})));
}

void runOnThreads(int32_t threads, const std::function<void()>& work) {
  std::vector<std::future<void>> helpers;
  try {
    helpers.reserve(static_cast<size_t>(std::max(threads - 1, 0)));
    for (int32_t i = 1; i < threads; ++i) {
      std::future<void> helper = runOnTaskThread(work);
      if (!helper.valid()) break;
      helpers.push_back(std::move(helper));
    }
  } catch (const std::exception&) {
    // No more threads: the ones running, this one among them, do it all.
  }
  work();
  for (std::future<void>& helper : helpers) helper.wait();
}

}  // namespace lm
