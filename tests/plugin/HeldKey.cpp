/*
 * Sends fake key, button and pointer events to the X server, each call over a short-lived
 * connection. The public functions pass their input to onDisplay, directly or through fakeKey, and
 * return its result, which tells only whether a display could be opened. A key pressed by
 * holdDownArrow(true) needs a later call with false.
 */
#include "HeldKey.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <functional>
#include <vector>

namespace lmtest {

namespace {

// Runs the fake input on a connection of its own and waits until the
// server has it.
bool onDisplay(const std::function<void(Display*)>& input) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  input(display);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

// The list gives the order of events: {true, false} is a tap, {true} alone leaves the key down.
bool fakeKey(KeySym key, std::initializer_list<bool> downs) {
  return onDisplay([&](Display* display) {
    for (const bool down : downs)
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), down ? True : False, CurrentTime);
  });
}

}  // namespace

bool holdDownArrow(bool down) { return fakeKey(XK_Down, {down}); }

bool setKeyRepeat(int delayMs, int intervalMs) {
  return onDisplay([&](Display* display) {
    XkbSetAutoRepeatRate(display, XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs));
  });
}

bool tapEscape() { return fakeKey(XK_Escape, {true, false}); }

// Latin-1 characters are their own key symbols.
bool tapCharacter(char character) { return fakeKey(KeySym(character), {true, false}); }

// Releasing in reverse keeps a modifier named first down until the other keys are up.
bool tapChord(std::initializer_list<const char*> keys) {
  return onDisplay([&](Display* display) {
    std::vector<KeyCode> codes;
    for (const char* key : keys) codes.push_back(XKeysymToKeycode(display, XStringToKeysym(key)));
    for (KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
    for (auto code = codes.rbegin(); code != codes.rend(); ++code)
      XTestFakeKeyEvent(display, *code, False, CurrentTime);
  });
}

bool movePointer(int x, int y) {
  // Screen -1 means the one the pointer is on.
  return onDisplay([&](Display* display) { XTestFakeMotionEvent(display, -1, x, y, CurrentTime); });
}

bool click() {
  return onDisplay([](Display* display) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  });
}

}  // namespace lmtest
