/*
 * Two atomics each hold a start tick or an elapsed time, and one helper turns the first into the
 * second.
 */
#include "containers/LmStopwatch.h"

#include <atomic>
#include <chrono>

namespace lm {

namespace {

std::atomic<int64_t> gContainerStage{0};
std::atomic<int64_t> gParseStage{0};

int64_t tickMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t timeStage(std::atomic<int64_t>& stored, bool start) {
  int64_t now = tickMillis();
  // Started at 5000 and stopped at 5120, it stores 120. The start is overwritten, so each stop
  // needs its own start.
  int64_t value = start ? now : now - stored.load();
  stored.store(value);
  return value;
}

}  // namespace

int64_t timeContainerStage(bool start) { return timeStage(gContainerStage, start); }
int64_t timeParseStage(bool start) { return timeStage(gParseStage, start); }
int64_t containerStageReading() { return gContainerStage.load(); }
int64_t parseStageReading() { return gParseStage.load(); }

}  // namespace lm
