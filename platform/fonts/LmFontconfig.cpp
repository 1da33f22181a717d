#include "platform/fonts/LmFontconfig.h"

#include <fontconfig/fontconfig.h>

namespace lm {

namespace {

std::mutex& fontconfigLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

// Initialised once, under the lock, by the first use.
FontconfigUse::FontconfigUse() : hold_(fontconfigLock()) {
  static const bool initialised = FcInit() == FcTrue;
  ready_ = initialised;
}

void FontconfigUse::touchLock() { fontconfigLock(); }

}  // namespace lm
