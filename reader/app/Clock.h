// The reader's monotonic clock. Ticks are 1/1024 second; every time
// threshold of the reader is a number of ticks. Behind an interface so that
// timing logic is tested with scripted times.
#pragma once

#include <cstdint>

namespace lm {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t readCounter() const = 0;       // raw counter
  virtual int64_t counterFrequency() const = 0;  // counts per second; 0 none
  // counter x 1024 / frequency
  int64_t nowTicks() const;
};

// std::chrono::steady_clock in nanoseconds.
class SteadyClock : public Clock {
 public:
  int64_t readCounter() const override;
  int64_t counterFrequency() const override { return 1000000000; }
};

// Ticks of a counter at a frequency, without overflowing for any counter.
int64_t counterToTicks(int64_t counter, int64_t frequency);

}  // namespace lm
