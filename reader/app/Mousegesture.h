// Follows up to two pointers (the mouse, or touch points) from the first
// press to the last release and recognises taps, long taps, swipes, edge
// swipes, two-finger taps and swipes, pinches and a third pointer; drives
// finger drags of the page and text selection by pointer. A long press is
// noticed at the next move or at the release: no timer is involved.
#pragma once

#include <cstdint>

namespace lm {

class InputSurface;
class ScrollPage;

// Pointer gestures; kinds: 1 left, 2 right, 3 up or spread, 4 down or pinch.
enum GestureType : int {
  gtTap = 1,
  gtLongTap = 2,
  gtTwoFingerTap = 3,
  gtTwoFingerLongTap = 4,
  gtSwipe = 5,
  gtVerticalSwipe = 6,
  gtTwoFingerSwipe = 7,
  gtTwoFingerVerticalSwipe = 8,
  gtPinch = 9,
  gtLeftEdgeSwipe = 10,
  gtRightEdgeSwipe = 11,
  gtTopEdgeSwipe = 12,
  gtBottomEdgeSwipe = 13,
  gtThirdPointer = 14,
  gtRepeatedVerticalStep = 17,
  gtRepeatedBrightnessStep = 18,
};

enum GestureState : int {
  gsIdle = 0,
  gsPressed = 1,
  gsTwoPointers = 3,
  gsPinching = 9,
  gsVerticalDrag = 15,
  gsHorizontalDrag = 16,
  gsLineSteps = 17,
  gsBrightnessSteps = 18,
  gsShiftSelection = 19,
  gsCtrlSelection = 21,
};

class MouseGesture {
 public:
  MouseGesture(ScrollPage& turns, InputSurface& surface) : turns_(turns), surface_(surface) {}

  // shift: VCL shift bits with the buttons (8 left, 0x10 right).
  void pointerDown(int index, int x, int y, uint16_t shift);
  void pointerMove(int index, int x, int y);
  void pointerUp(int index);

  int state() const { return state_; }
  bool finished() const { return finished_; }
  int pointers() const { return pointers_; }
  int selectionMode() const { return selectionMode_; }

  static constexpr int64_t kLongTap = 801;     // ticks pressed for a long tap
  static constexpr int64_t kTwoFingerTap = 800;

 private:
  void longTapCheck();
  void recogniseGesture(int kind, int type, int value = 0);
  void finish();
  void moveWithOnePointer();
  void moveWithTwoPointers();
  void moveRepeating();
  int moveThreshold() const;
  int edgeBand() const;

  ScrollPage& turns_;
  InputSurface& surface_;
  int x0_ = 0, y0_ = 0, x0Start_ = 0, y0Start_ = 0;
  int x1_ = 0, y1_ = 0, x1Start_ = 0, y1Start_ = 0;
  int referenceDistance_ = 0;
  int selectionMode_ = 0;
  int state_ = gsIdle;
  bool finished_ = false;
  int pointers_ = 0;
  int64_t pressTime_ = 0;
  uint16_t shift_ = 0;
  int anchorX_ = 0, anchorY_ = 0;
};

}  // namespace lm
