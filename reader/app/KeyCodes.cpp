/*
 * Translates Qt's keys, modifiers and mouse buttons into the reader's own codes and bits. Digits
 * and letters are computed from their ranges, other keys are looked up in one of two tables,
 * chosen by the keypad modifier.
 */
#include "app/KeyCodes.h"

namespace lm {

namespace {

struct KeyRow {
  int qtKey;
  int virtualKey;
};

// Keys of the main keyboard. '+' is the shifted '=' key there.
constexpr KeyRow kMainKeys[] = {
    {Qt::Key_Backspace, kVkBack}, {Qt::Key_Escape, kVkEscape},     {Qt::Key_Space, kVkSpace},
    {Qt::Key_PageUp, kVkPageUp},  {Qt::Key_PageDown, kVkPageDown}, {Qt::Key_End, kVkEnd},
    {Qt::Key_Home, kVkHome},      {Qt::Key_Left, kVkLeft},         {Qt::Key_Up, kVkUp},
    {Qt::Key_Right, kVkRight},    {Qt::Key_Down, kVkDown},         {Qt::Key_F2, kVkF2},
    {Qt::Key_F11, kVkF11},        {Qt::Key_Equal, kVkOemPlus},     {Qt::Key_Plus, kVkOemPlus},
    {Qt::Key_Minus, kVkOemMinus}, {Qt::Key_Underscore, kVkOemMinus},
};

// The numeric pad, told apart by Qt's keypad modifier. Its navigation keys
// (without Num Lock) are the ordinary ones.
constexpr KeyRow kPadKeys[] = {
    {Qt::Key_Plus, kVkAdd},       {Qt::Key_Minus, kVkSubtract},    {Qt::Key_PageUp, kVkPageUp},
    {Qt::Key_PageDown, kVkPageDown}, {Qt::Key_End, kVkEnd},        {Qt::Key_Home, kVkHome},
    {Qt::Key_Left, kVkLeft},      {Qt::Key_Up, kVkUp},             {Qt::Key_Right, kVkRight},
    {Qt::Key_Down, kVkDown},
};

template <size_t N>
int lookUp(const KeyRow (&rows)[N], int qtKey) {
  // A linear search in which the first matching row wins; 0 means not found and is no key's code.
  for (const KeyRow& row : rows)
    if (row.qtKey == qtKey) return row.virtualKey;
  return 0;
}

}  // namespace

int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  // The pad is settled before the ranges, since Qt gives its plus and minus the same key values as
  // the main keyboard. Pad digits are not in the table and yield 0.
  if (modifiers & Qt::KeypadModifier) return lookUp(kPadKeys, qtKey);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return kVk0 + (qtKey - Qt::Key_0);
  // Qt numbers the letters in sequence, so Key_C gives 65 + 2 = 67.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return kVkA + (qtKey - Qt::Key_A);
  return lookUp(kMainKeys, qtKey);
}

uint16_t shiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  // Bits add up: Shift, Ctrl and the left button give 0x01 + 0x04 + 0x08 = 0x0D. kShiftTouch is
  // not set here.
  uint16_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= kShiftShift;
  if (modifiers & Qt::AltModifier) shift |= kShiftAlt;
  if (modifiers & Qt::ControlModifier) shift |= kShiftCtrl;
  if (buttons & Qt::LeftButton) shift |= kShiftLeft;
  if (buttons & Qt::RightButton) shift |= kShiftRight;
  if (buttons & Qt::MiddleButton) shift |= kShiftMiddle;
  return shift;
}

}  // namespace lm
