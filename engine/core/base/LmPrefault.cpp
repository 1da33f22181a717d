#include "core/base/LmPrefault.h"

#include <unistd.h>

#include <system_error>

namespace lm {

BackgroundPrefault::BackgroundPrefault(uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return;
  try {
    thread_ = std::thread(&BackgroundPrefault::run, this, bytes, size);
  } catch (const std::system_error&) {
    // No thread: the pages come in when they are first written.
  }
}

BackgroundPrefault::~BackgroundPrefault() {
  stop_.store(true, std::memory_order_relaxed);
  wait();
}

void BackgroundPrefault::wait() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundPrefault::run(uint8_t* bytes, size_t size) {
  const long page = sysconf(_SC_PAGESIZE);
  const size_t step = page > 0 ? static_cast<size_t>(page) : size_t{4096};
  // On huge pages the first write of each brings in all of it and the
  // others cost nothing; stopping is looked at every page.
  volatile uint8_t* const block = bytes;
  for (size_t at = 0; at < size && !stop_.load(std::memory_order_relaxed); at += step)
    block[at] = 0;
}

}  // namespace lm
