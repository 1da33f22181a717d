// Follows one key from key-down to key-up: tells short presses from long
// ones (held over 800 ticks) and paces the auto-repeats, then hands the
// key to keyToCommand. No command runs at the press.
#pragma once

#include <cstdint>

namespace lm {

class InputSurface;
class ScrollPage;

class KeyDetector {
 public:
  KeyDetector(ScrollPage& turns, const InputSurface& surface) : turns_(turns), surface_(surface) {}

  // shift: VCL shift bits. The result says whether the detector took the key.
  bool keyDown(int key, uint16_t shift);
  bool keyUp(int key);

  // Forgets the tracked key (the window lost the focus).
  void reset() {
    state_ = 0;
    trackedKey_ = 0;
  }
  bool tracking() const { return state_ != 0; }
  int trackedKey() const { return trackedKey_; }

  static constexpr int64_t kRepeatSpacing = 100;  // a repeat within this is ignored
  static constexpr int64_t kLongPress = 800;

 private:
  ScrollPage& turns_;
  const InputSurface& surface_;
  int state_ = 0;
  uint16_t shift_ = 0;
  int trackedKey_ = 0;
  int64_t lastTime_ = 0;
  int selectionMode_ = 0;
};

}  // namespace lm
