// Key codes and shift bits as the reader's input mapping knows them: the
// Windows virtual keys, two pseudo keys for the wheel, and the VCL shift
// state. One table turns Qt's keys into these codes.
#pragma once

#include <Qt>
#include <cstdint>

namespace lm {

enum VirtualKey : int {
  kVkBack = 8,
  kVkEscape = 27,
  kVkSpace = 32,
  kVkPageUp = 33,
  kVkPageDown = 34,
  kVkEnd = 35,
  kVkHome = 36,
  kVkLeft = 37,
  kVkUp = 38,
  kVkRight = 39,
  kVkDown = 40,
  kVk0 = 48,  // '0' .. '9' are 48 .. 57
  kVkA = 65,  // 'A' .. 'Z' are 65 .. 90
  kVkAdd = 107,       // numeric-pad plus
  kVkSubtract = 109,  // numeric-pad minus
  kVkF2 = 113,
  kVkF11 = 122,
  kVkOemPlus = 187,   // '='
  kVkOemMinus = 189,  // '-'
  kVkWheelDown = 0xFF01,
  kVkWheelUp = 0xFF02,
};

enum ShiftBit : uint16_t {
  kShiftShift = 0x01,
  kShiftAlt = 0x02,
  kShiftCtrl = 0x04,
  kShiftLeft = 0x08,
  kShiftRight = 0x10,
  kShiftMiddle = 0x20,
  kShiftTouch = 0x80,  // a mouse event made from touch input
};

// The virtual key of a Qt key, 0 for keys the reader has no code for.
int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The shift state of Qt's modifiers and buttons.
uint16_t shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);

}  // namespace lm
