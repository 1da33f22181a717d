#include "core/base/LmPrefault.h"

#include <algorithm>
#include <exception>

#include "core/base/LmLargeBlock.h"
#include "core/base/LmTaskThreads.h"

namespace lm {

BackgroundPrefault::BackgroundPrefault(uint8_t* bytes, size_t size) {
  if (!bytes || size == 0) return;
  try {
    // Room for every slice first: a slice handed out is always waited for.
    slices_.reserve((size + kLargeBlockMapping - 1) / kLargeBlockMapping);
    for (size_t at = 0; at < size; at += kLargeBlockMapping) {
      const size_t length = std::min(kLargeBlockMapping, size - at);
      std::future<void> slice = runOnTaskThread([this, bytes, at, length] {
        touchEachPage(bytes + at, length, &stop_);
      });
      if (!slice.valid()) return;
      slices_.push_back(std::move(slice));
    }
  } catch (const std::exception&) {
    // Out of memory: the pages of the slices not handed out come in when
    // first written.
  }
}

BackgroundPrefault::~BackgroundPrefault() {
  stop_.store(true, std::memory_order_relaxed);
  wait();
}

void BackgroundPrefault::wait() {
  for (std::future<void>& slice : slices_) slice.wait();
}

}  // namespace lm
