// Real key presses and pointer moves on the X display through the XTest
// extension, apart from Qt's headers (Xlib's macros clash with them).
#pragma once

#include <initializer_list>

namespace lmtest {

// Presses (true) or releases (false) the Down arrow; false without a display.
bool holdDownArrow(bool down);
// Sets the keyboard's auto-repeat: the delay before the first repeat and the
// interval after it.
bool setKeyRepeat(int delayMs, int intervalMs);
// Presses and releases Esc, for the window that has the keyboard.
bool tapEscape();
// Presses and releases the key of an ASCII digit or lower-case letter.
bool tapCharacter(char character);
// Presses the keys named by their X key symbol names ("Control_L", "Tab")
// in order, then releases them in the reverse order.
bool tapChord(std::initializer_list<const char*> keys);
// Moves the pointer to a place on the screen.
bool movePointer(int x, int y);
// Presses and releases the first mouse button where the pointer is.
bool click();

}  // namespace lmtest
