/*
 * Turns pointer presses, moves and releases into commands, page turns and text selection.
 * pointerDown() sets the starting state and pointerMove() picks the handler for it; movement past
 * a threshold goes to recogniseGesture(), where the result of gestureToCommand() decides between a
 * single command, a turn that follows the pointer and a step that repeats. pointerUp() settles
 * taps, selections and turns still open. After finish() no further gesture is recognised until
 * pointer 0 goes down again.
 */
#include "app/Mousegesture.h"

#include <cmath>

#include "app/Book.h"
#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/InputSurface.h"
#include "app/KeyCodes.h"
#include "app/Mainapp.h"
#include "app/Scrollpage.h"
#include "settings/Pref.h"

namespace lm {

namespace {

int64_t now() {
  const CustomDevice* device = getGlobals().device;
  return device ? device->nowTicks() : 0;
}

EngineBinding* binding() { return getGlobals().binding; }

int distance(int xa, int ya, int xb, int yb) {
  return int(std::hypot(double(xa - xb), double(ya - yb)));
}

bool selecting(int mode) { return mode >= 1 && mode <= 3; }

}  // namespace

// At scale 1.5 a move has to pass 69 pixels, and the edge band below is 49 wide (49.5 cut off).
int MouseGesture::moveThreshold() const { return int(46 * getGlobals().scale); }

int MouseGesture::edgeBand() const { return int(33 * getGlobals().scale); }

// Leaves pointers_ alone, since fingers may still be down.
void MouseGesture::finish() {
  finished_ = true;
  state_ = gsIdle;
}

void MouseGesture::pointerDown(int index, int x, int y, uint16_t shift) {
  if (index == 0) {
    shift_ = shift;
    pointers_ = 1;
    finished_ = false;
    state_ = gsPressed;
    selectionMode_ = binding() ? binding()->lastSelectionMode : 0;
    x0_ = x0Start_ = x;
    y0_ = y0Start_ = y;
    // A selection is still open. A right press drops it; another press sets it to the word at the
    // point, which also becomes the panel's anchor. Where tapInfo() finds nothing, range and
    // anchor stay.
    if (selecting(selectionMode_)) {
      surface_.hideSelectionPanel();
      if (shift & kShiftRight) {
        if (binding()) binding()->setSelectionMode(0);
        finish();
        return;
      }
      const LmTapInfo* info = binding() ? binding()->tapInfo(x, y) : nullptr;
      if (info) {
        binding()->setSelectionRange(info->wordStart, info->wordEnd);
        anchorX_ = x;
        anchorY_ = y;
      }
      return;
    }
    if (selectionMode_ != 0) return;
    anchorX_ = x;
    anchorY_ = y;
    if ((shift & kShiftLeft) && (shift & (kShiftCtrl | kShiftShift))) {
      const bool ctrl = shift & kShiftCtrl;
      if (binding()) {
        // The mode is read back afterwards: the drag goes on as a selection if it came to 2,
        // otherwise the press is spent.
        binding()->tapInfoAs(x, y, ctrl ? 2 : 3);
        selectionMode_ = binding()->selectionMode();
      }
      if (selectionMode_ == 2) {
        state_ = ctrl ? gsCtrlSelection : gsShiftSelection;
      } else {
        finish();
      }
    } else if (shift & kShiftLeft) {
      // Both the long tap and the two-finger tap are timed from this press, so the second finger
      // does not restart the clock.
      pressTime_ = now();
    } else {
      finish();
      if (shift & kShiftRight) runCommand(cmShowMenu);
    }
    return;
  }
  ++pointers_;
  if (finished_) {
    // A further pointer ends a turn that is still running after its gesture was finished.
    turns_.finishTurn(true);
    return;
  }
  if (index == 1) {
    if (selectionMode_ == 0 && state_ == gsPressed) {
      state_ = gsTwoPointers;
      x1_ = x1Start_ = x;
      y1_ = y1Start_ = y;
      // The pinch is measured against this distance.
      referenceDistance_ = distance(x0_, y0_, x, y);
    } else {
      finish();
    }
    return;
  }
  if (state_ == gsTwoPointers) gestureToCommand(gtThirdPointer, 0);
  finish();
}

void MouseGesture::pointerMove(int index, int x, int y) {
  if (pointers_ == 0 || (finished_ && !turns_.isTurning())) return;
  if (index == 0) {
    x0_ = x;
    y0_ = y;
  } else if (index == 1) {
    x1_ = x;
    y1_ = y;
  } else {
    return;
  }
  if (selecting(selectionMode_)) {
    // The hit test extends the selection to the point.
    if (binding() && binding()->tapInfo(x, y)) {
      anchorX_ = x;
      anchorY_ = y;
    }
    return;
  }
  if (selectionMode_ != 0) return;
  switch (state_) {
    case gsIdle:
      finish();
      break;
    case gsPressed:
      moveWithOnePointer();
      break;
    case gsTwoPointers:
    case gsPinching:
      moveWithTwoPointers();
      break;
    case gsVerticalDrag:
      turns_.dragTurn(y0_, 0);
      break;
    case gsHorizontalDrag:
      // The vertical offset counts with a single pointer: pressed at y 200 and now at 260, it is
      // 60; with more pointers it is 0.
      turns_.dragTurn(x0_, pointers_ == 1 ? y0_ - y0Start_ : 0);
      break;
    case gsLineSteps:
    case gsBrightnessSteps:
      moveRepeating();
      break;
    default:
      break;
  }
}

void MouseGesture::moveWithOnePointer() {
  // A press already held for kLongTap is handled as a long tap before its movement is judged.
  longTapCheck();
  if (finished_) return;
  const int dx = x0_ - x0Start_;
  const int dy = y0_ - y0Start_;
  const QSize size = surface_.pageSurfaceSize();
  const int m = moveThreshold();
  const int e = edgeBand();
  // Kinds are 1 left, 2 right, 3 up, 4 down. Horizontal is tested first, so at scale 1 a move of
  // 50 right and 80 up counts as right.
  if (dx > m || -dx > m) {
    const int kind = dx > m ? 2 : 1;
    // Both ends have to lie in the band: at scale 1, y from 20 to 30 is an edge swipe, from 20 to
    // 40 a plain one.
    if (y0Start_ < e && y0_ < e) {
      recogniseGesture(kind, gtTopEdgeSwipe);
    } else if (y0Start_ > size.height() - e && y0_ > size.height() - e) {
      recogniseGesture(kind, gtBottomEdgeSwipe);
    } else {
      recogniseGesture(kind, gtSwipe);
    }
  } else if (dy > m || -dy > m) {
    const int kind = dy > m ? 4 : 3;
    if (x0_ < e && x0Start_ < e) {
      recogniseGesture(kind, gtLeftEdgeSwipe);
    } else if (x0_ > size.width() - e && x0Start_ > size.width() - e) {
      recogniseGesture(kind, gtRightEdgeSwipe);
    } else {
      recogniseGesture(kind, gtVerticalSwipe);
    }
  }
}

void MouseGesture::moveWithTwoPointers() {
  const int e = edgeBand();
  const int d = distance(x0_, y0_, x1_, y1_);
  // With a reference of 200 at scale 1, spreading fires above 233 and closing below 167.
  if (d > referenceDistance_ + e) {
    recogniseGesture(3, gtPinch, d);
  } else if (d + e < referenceDistance_) {
    recogniseGesture(4, gtPinch, d);
  }
  // A pinch, from this call or an earlier one, has moved the state on, so the same fingers do not
  // count as a swipe too.
  if (state_ != gsTwoPointers) return;
  const int m = moveThreshold();
  const int dx0 = x0_ - x0Start_, dy0 = y0_ - y0Start_;
  const int dx1 = x1_ - x1Start_, dy1 = y1_ - y1Start_;
  if (dx0 > m && dx1 > m) {
    recogniseGesture(2, gtTwoFingerSwipe);
  } else if (-dx0 > m && -dx1 > m) {
    recogniseGesture(1, gtTwoFingerSwipe);
  } else if (dy0 > m && dy1 > m) {
    recogniseGesture(4, gtTwoFingerVerticalSwipe);
  } else if (-dy0 > m && -dy1 > m) {
    recogniseGesture(3, gtTwoFingerVerticalSwipe);
  }
}

void MouseGesture::moveRepeating() {
  const Pref* pref = getGlobals().settings;
  if (!pref) return;
  // Font size 20 at scale 1.5 gives steps of 30 pixels. A move of 100 in one event is still one
  // step, as the start point then jumps to the pointer.
  const int step = int(pref->current.profile.fontsize * getGlobals().scale);
  const int dy = y0_ - y0Start_;
  if (dy > step) {
    recogniseGesture(4, state_);
  } else if (-dy > step) {
    recogniseGesture(3, state_);
  }
}

void MouseGesture::recogniseGesture(int kind, int type, int value) {
  longTapCheck();
  // Types and states share this variable: a repeated pinch stays in its state, and moveRepeating()
  // hands its state back as the type.
  state_ = type;
  int result = gestureToCommand(type, kind);
  if (result == kInputLineStep || result == kInputBrightnessStep) {
    state_ = result == kInputLineStep ? gsLineSteps : gsBrightnessSteps;
    result = kInputRepeated;
  }
  switch (result) {
    // The gesture stays open and is measured anew from here: after a pinch step at distance 240
    // (scale 1), the next comes above 273 or below 207.
    case kInputRepeated:
      if (type == gtPinch) {
        referenceDistance_ = value;
      } else {
        x0Start_ = x0_;
        y0Start_ = y0_;
        x1Start_ = x1_;
        y1Start_ = y1_;
      }
      return;
    case kInputDragForward:
    case kInputDragBack: {
      const bool forward = result == kInputDragForward;
      // A started turn keeps the gesture open for dragTurn(); if none starts, the page changes by
      // command and the gesture ends.
      if (turns_.startTurn(forward ? 3 : 4, false, y0_)) {
        state_ = gsVerticalDrag;
        return;
      }
      runCommand(forward ? cmNextPage : cmPreviousPage);
      break;
    }
    case kInputSwipeNext:
    case kInputSwipePrevious: {
      const bool next = result == kInputSwipeNext;
      if (turns_.startTurn(next ? 1 : 2, false, x0_)) {
        state_ = gsHorizontalDrag;
        return;
      }
      runCommand(next ? cmNextPage : cmPreviousPage);
      break;
    }
    case kInputAnimateNext:
    case kInputAnimatePrevious: {
      const bool next = result == kInputAnimateNext;
      // Nothing is left to drag here, so the gesture ends whether or not the turn started.
      if (!turns_.startTurn(next ? 1 : 2, true, x0_)) runCommand(next ? cmNextPage : cmPreviousPage);
      break;
    }
    default:
      break;
  }
  finish();
}

void MouseGesture::longTapCheck() {
  if (state_ != gsPressed || selectionMode_ != 0 || now() - pressTime_ < kLongTap) return;
  const QSize size = surface_.pageSurfaceSize();
  // A started selection keeps the gesture open, so that further moves extend it and the release
  // shows the panel; any other result ends it.
  if (tapToCommand(x0_, y0_, gtLongTap, 0, size.width(), size.height()) == kInputSelectionStarted) {
    selectionMode_ = 2;
  } else {
    finish();
  }
}

void MouseGesture::pointerUp(int index) {
  if (!finished_) {
    longTapCheck();
    // Mode 3 also extends while the pointer moves, but ends below without the panel.
    if (selectionMode_ == 1 || selectionMode_ == 2) {
      surface_.showSelectionPanel(anchorX_, anchorY_);
      finish();
    } else if (selectionMode_ == 0) {
      switch (state_) {
        case gsPressed: {
          const QSize size = surface_.pageSurfaceSize();
          const int result = tapToCommand(x0_, y0_, gtTap, 0, size.width(), size.height());
          if (result == kInputAnimatePrevious || result == kInputAnimateNext) {
            const bool next = result == kInputAnimateNext;
            // A tap has no drag to start from, so the turn begins at the right edge for next and
            // at the left for previous.
            if (turns_.startTurn(next ? 1 : 2, true, next ? size.width() : 0)) {
              state_ = gsHorizontalDrag;
              return;  // the pointer count stays as it is
            }
            runCommand(next ? cmNextPage : cmPreviousPage);
          }
          finish();
          break;
        }
        case gsTwoPointers:
          gestureToCommand(now() - pressTime_ <= kTwoFingerTap ? gtTwoFingerTap : gtTwoFingerLongTap, 0);
          finish();
          break;
        case gsVerticalDrag:
        case gsHorizontalDrag:
          turns_.finishTurn(false);
          finish();
          break;
        default:
          finish();
          break;
      }
    } else {
      finish();
    }
  }
  --pointers_;
  // Releasing pointer 0 ends the sequence even if other fingers are still down.
  if (index == 0) {
    state_ = gsIdle;
    pointers_ = 0;
  }
}

}  // namespace lm
