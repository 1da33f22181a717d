// A host's side of the engine's notifications and log, recorded for tests.
// Both callbacks are plain functions, so one recorder serves the process.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lumcore/lumcore.h"

namespace lmtest {

using Event = std::pair<int32_t, int32_t>;  // (event, value)
using LogLine = std::pair<std::u16string, int32_t>;

void resetRecording();

// Owner callback: records (event, value) under a mutex.
void recordEvent(uint32_t message, int32_t event, int32_t value);
// Log callback: records (text, level) under a mutex.
void recordLog(const LmWChar* text, int32_t level);

std::vector<Event> events();
std::vector<LogLine> logLines();
bool hasLogLine(const std::u16string& text, int32_t level);

// The default bound of the waits below only keeps a hung job from hanging
// the test: a job on a long book under ThreadSanitizer on a busy machine can
// take many seconds.
inline constexpr std::chrono::milliseconds kJobWaitBound = std::chrono::minutes(2);

// Waits until at least `count` events arrived; false on timeout.
bool waitForEvents(size_t count, std::chrono::milliseconds timeout = kJobWaitBound);

// Waits for the event (job, result) that ends a job; false on timeout.
bool waitForJobEnd(int32_t job, std::chrono::milliseconds timeout = kJobWaitBound);

// The owner record that routes notifications to recordEvent.
LmOwner recordingOwner();

}  // namespace lmtest
