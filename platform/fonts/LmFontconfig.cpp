#include "platform/fonts/LmFontconfig.h"

#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>

namespace lm {

namespace {

std::mutex& fontconfigLock() {
  static std::mutex lock;
  return lock;
}

// Joins the loading thread when the process ends or the library goes.
struct BackgroundLoad {
  std::thread thread;
  ~BackgroundLoad() {
    if (thread.joinable()) thread.join();
  }
};

}  // namespace

// Initialised once, under the lock, by the first use.
FontconfigUse::FontconfigUse() : hold_(fontconfigLock()) {
  static const bool initialised = FcInit() == FcTrue;
  ready_ = initialised;
}

void FontconfigUse::touchLock() { fontconfigLock(); }

void loadFontconfigInBackground() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The lock first, so that it outlives the thread's holder at the end.
    fontconfigLock();
    static BackgroundLoad load;
    try {
      load.thread = std::thread([] { FontconfigUse use; });
    } catch (const std::system_error&) {
      // No thread: the first use loads it.
    }
  });
}

}  // namespace lm
