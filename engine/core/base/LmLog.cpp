#include "core/base/LmLog.h"

#include <atomic>
#include <string>

namespace lm {

namespace {
std::atomic<LmLogCallback> gCallback{nullptr};
}

void setLogCallback(LmLogCallback callback) { gCallback.store(callback); }

LmLogCallback logCallback() { return gCallback.load(); }

void logText(std::u16string_view text, int32_t level) {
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
