// A real key press on the X display through the XTest extension, apart
// from Qt's headers (Xlib's macros clash with them).
#pragma once

namespace lmtest {

// Presses (true) or releases (false) the Down arrow; false without a display.
bool holdDownArrow(bool down);
// Presses and releases Esc, for the window that has the keyboard.
bool tapEscape();
// Presses and releases the key of an ASCII digit or lower-case letter.
bool tapCharacter(char character);

}  // namespace lmtest
