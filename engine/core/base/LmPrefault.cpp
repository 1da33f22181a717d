#include "core/base/LmPrefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace lm {

namespace {

// A step is one huge page: the wait at the end is at most one step's.
constexpr size_t kStep = size_t{2} << 20;

}  // namespace

BackgroundPrefault::BackgroundPrefault(uint8_t* bytes, size_t size) {
#ifdef MADV_POPULATE_WRITE
  const long page = sysconf(_SC_PAGESIZE);
  if (!bytes || size == 0 || page <= 0) return;
  // madvise takes whole pages from a page boundary; the block's own mapping
  // starts on one and ends on the page its last byte is in.
  const size_t length = (size + static_cast<size_t>(page) - 1) / static_cast<size_t>(page) *
                        static_cast<size_t>(page);
  try {
    thread_ = std::thread(&BackgroundPrefault::run, this, bytes, length);
  } catch (const std::system_error&) {
    // No thread: the pages come in when they are first written.
  }
#else
  (void)bytes;
  (void)size;
#endif
}

BackgroundPrefault::~BackgroundPrefault() {
  stop_.store(true, std::memory_order_relaxed);
  wait();
}

void BackgroundPrefault::wait() {
  if (thread_.joinable()) thread_.join();
}

void BackgroundPrefault::run(uint8_t* bytes, size_t length) {
#ifdef MADV_POPULATE_WRITE
  for (size_t at = 0; at < length && !stop_.load(std::memory_order_relaxed); at += kStep) {
    // An older system refuses the advice: the pages then come when written.
    if (madvise(bytes + at, std::min(kStep, length - at), MADV_POPULATE_WRITE) != 0) return;
  }
#else
  (void)bytes;
  (void)length;
#endif
}

}  // namespace lm
