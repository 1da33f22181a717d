// A time bound for tests of work that might never end (an endless layout
// loop, a deadlock): the work runs on a thread of its own; when it has not
// ended in time the test reports it and the process exits, since a thread
// that hangs cannot be stopped.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

namespace lmtest {

inline void finishWithin(std::chrono::seconds bound, const char* what,
                         const std::function<void()>& work) {
  std::packaged_task<void()> task(work);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  if (done.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not end within %lld s\n", what,
                 static_cast<long long>(bound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  runner.join();
  done.get();
}

}  // namespace lmtest
