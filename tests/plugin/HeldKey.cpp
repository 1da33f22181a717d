#include "HeldKey.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace lmtest {

bool holdDownArrow(bool down) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Down), down ? True : False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace lmtest
