/*
 * Keeps notifications and log lines in process-wide vectors guarded by one mutex, so callbacks may
 * arrive on other threads while a test waits or reads. Earlier entries count towards the waits, so
 * a test calls resetRecording before it starts the work it wants to observe.
 */
#include "support/recording_host.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace lmtest {

namespace {
std::mutex gLock;
std::condition_variable gChanged;
std::vector<Event> gEvents;
std::vector<LogLine> gLog;
}  // namespace

void resetRecording() {
  std::lock_guard<std::mutex> hold(gLock);
  gEvents.clear();
  gLog.clear();
}

void recordEvent(uint32_t, int32_t event, int32_t value) {
  {
    // The inner scope releases the lock before the notification, so a woken waiter can take it at
    // once.
    std::lock_guard<std::mutex> hold(gLock);
    gEvents.emplace_back(event, value);
  }
  gChanged.notify_all();
}

void recordLog(const LmWChar* text, int32_t level) {
  std::lock_guard<std::mutex> hold(gLock);
  // A null text is recorded as an empty line.
  gLog.emplace_back(text ? text : u"", level);
}

std::vector<Event> events() {
  std::lock_guard<std::mutex> hold(gLock);
  // Returns a copy, which later events do not change.
  return gEvents;
}

std::vector<LogLine> logLines() {
  std::lock_guard<std::mutex> hold(gLock);
  return gLog;
}

bool hasLogLine(const std::u16string& text, int32_t level) {
  std::lock_guard<std::mutex> hold(gLock);
  return std::find(gLog.begin(), gLog.end(), LogLine(text, level)) != gLog.end();
}

bool waitForEvents(size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(gLock);
  return gChanged.wait_for(hold, timeout, [&] { return gEvents.size() >= count; });
}

bool waitForJobEnd(int32_t job, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> hold(gLock);
  return gChanged.wait_for(hold, timeout, [&] {
    // A job's end is two neighbouring entries, TLM_NOTIFY_JOB_FINISHED and then (job, result), so
    // the search starts at the second entry.
    for (size_t i = 1; i < gEvents.size(); ++i)
      if (gEvents[i].first == job && gEvents[i - 1].first == TLM_NOTIFY_JOB_FINISHED) return true;
    return false;
  });
}

LmOwner recordingOwner() {
  LmOwner owner{};
  owner.callback = recordEvent;
  owner.message = 0x401;
  return owner;
}

}  // namespace lmtest
