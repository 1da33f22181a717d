#include "core/base/LmPrefault.h"

#include <system_error>

#include "core/base/LmLargeBlock.h"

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
  writeIntoEachPage(bytes, size, &stop_);
}

}  // namespace lm
