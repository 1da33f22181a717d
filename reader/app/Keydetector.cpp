/*
 * Tracks one key at a time and turns its timing into a short, long or repeat call of keyToCommand.
 * While a key is tracked, others are swallowed without effect, and the matching key-up or reset
 * ends it.
 */
#include "app/Keydetector.h"

#include "app/Book.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/InputSurface.h"
#include "app/Mainapp.h"
#include "app/Scrollpage.h"

namespace lm {

namespace {

int64_t now() {
  const CustomDevice* device = getGlobals().device;
  return device ? device->nowTicks() : 0;
}

}  // namespace

bool KeyDetector::keyDown(int key, uint16_t shift) {
  if (key == 0) return false;
  if (state_ == 0) {
    const EngineBinding* binding = getGlobals().binding;
    selectionMode_ = binding ? binding->lastSelectionMode : 0;
    if (!isCommandKey(key, selectionMode_)) return false;
    state_ = 1;
    trackedKey_ = key;
    shift_ = shift;
    lastTime_ = now();
    return true;
  }
  if (key != trackedKey_) return true;
  const int64_t time = now();
  if (time - lastTime_ <= kRepeatSpacing) return true;
  // Time moves on only when a repeat was carried out; otherwise it still counts from the press, so
  // a long press can be recognised.
  if (keyToCommand(key, kKeyRepeat, shift_) == kInputRepeated) lastTime_ = time;
  return true;
}

bool KeyDetector::keyUp(int key) {
  if (key == 0 || state_ == 0) return false;
  if (key != trackedKey_) return true;
  const int kind = now() - lastTime_ > kLongPress ? kKeyLong : kKeyShort;
  const int result = keyToCommand(key, kind, shift_);
  if (result == kInputAnimatePrevious) {
    // When the animated turn does not start, the page is turned by the plain command instead.
    if (!turns_.startTurn(2, true, 0)) runCommand(cmPreviousPage);
  } else if (result == kInputAnimateNext) {
    if (!turns_.startTurn(1, true, surface_.pageSurfaceSize().width()))
      runCommand(cmNextPage);
  }
  state_ = 0;
  trackedKey_ = 0;
  return true;
}

}  // namespace lm
