#include "HeldKey.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace lmtest {

namespace {

bool fakeKey(KeySym key, std::initializer_list<bool> downs) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  for (const bool down : downs)
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace

bool holdDownArrow(bool down) { return fakeKey(XK_Down, {down}); }

bool tapEscape() { return fakeKey(XK_Escape, {true, false}); }

// Latin-1 characters are their own key symbols.
bool tapCharacter(char character) { return fakeKey(KeySym(character), {true, false}); }

}  // namespace lmtest
