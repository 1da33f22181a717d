#include "app/Clock.h"

#include <chrono>

namespace lm {

int64_t counterToTicks(int64_t counter, int64_t frequency) {
  if (frequency <= 0) return counter;
  // Whole seconds and the remainder apart: counter x 1024 would overflow
  // after about a hundred days of nanoseconds.
  return counter / frequency * 1024 + counter % frequency * 1024 / frequency;
}

int64_t Clock::nowTicks() const { return counterToTicks(readCounter(), counterFrequency()); }

int64_t SteadyClock::readCounter() const {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace lm
