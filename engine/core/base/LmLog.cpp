/*
 * Keeps one process-wide callback in an atomic, so that logging reads it without a lock, while a
 * count of holders under a mutex decides when it is cleared. Numbers are turned into text and take
 * the same way out as plain lines.
 */
#include "core/base/LmLog.h"

#include <atomic>
#include <mutex>
#include <string>

namespace lm {

namespace {
std::atomic<LmLogCallback> gCallback{nullptr};
std::mutex gHoldLock;  // a release never clears a callback set meanwhile
int gHolders = 0;
}

void setLogCallback(LmLogCallback callback) { gCallback.store(callback); }

void holdLogCallback(LmLogCallback callback) {
  std::lock_guard<std::mutex> hold(gHoldLock);
  ++gHolders;
  gCallback.store(callback);
}

void releaseLogCallback() {
  std::lock_guard<std::mutex> hold(gHoldLock);
  // With two holders the first release leaves 1 and the callback stays; a release without a hold
  // changes nothing.
  if (gHolders > 0 && --gHolders == 0) gCallback.store(nullptr);
}

LmLogCallback logCallback() { return gCallback.load(); }

void logText(std::u16string_view text, int32_t level) {
  // Loaded once: a callback cleared meanwhile by another thread cannot become null between the
  // test and the call.
  LmLogCallback callback = gCallback.load();
  if (!callback) return;
  std::u16string line(text);  // the host gets a terminated text of its own
  callback(line.c_str(), level);
}

void logNumber(std::u16string_view text, int64_t number, int32_t level) {
  std::u16string line(text);
  line += u' ';
  std::string digits = std::to_string(number);
  line.append(digits.begin(), digits.end());
  logText(line, level);
}

}  // namespace lm
