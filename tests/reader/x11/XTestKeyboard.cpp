/*
 * Sends key presses and releases to the X server over a connection of its own, which the
 * constructor opens and the destructor closes. Without a display the calls do nothing.
 */
#include "XTestKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace lmtest {

namespace {

Display* dpy(void* display) { return static_cast<Display*>(display); }

void sendKey(void* display, const char* keysym, bool down) {
  if (!display) return;
  const KeyCode code = XKeysymToKeycode(dpy(display), XStringToKeysym(keysym));
  XTestFakeKeyEvent(dpy(display), code, down ? True : False, CurrentTime);
  // XFlush() sends the request without waiting for the server. A pressed key stays down until its
  // release is sent, which lets the server repeat it.
  XFlush(dpy(display));
}

}  // namespace

XTestKeyboard::XTestKeyboard() {
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  int event = 0, error = 0, major = 0, minor = 0;
  ready_ = XTestQueryExtension(dpy(display_), &event, &error, &major, &minor);
}

XTestKeyboard::~XTestKeyboard() {
  if (display_) XCloseDisplay(dpy(display_));
}

void XTestKeyboard::setRepeat(int delayMs, int intervalMs) {
  if (!display_) return;
  XkbSetAutoRepeatRate(dpy(display_), XkbUseCoreKbd, unsigned(delayMs), unsigned(intervalMs));
  XAutoRepeatOn(dpy(display_));
  XSync(dpy(display_), False);
}

void XTestKeyboard::focus(unsigned long window) {
  if (!display_) return;
  XSetInputFocus(dpy(display_), Window(window), RevertToParent, CurrentTime);
  // XSync() waits until the server has handled the focus change, so that keys sent afterwards find
  // it in force.
  XSync(dpy(display_), False);
}

void XTestKeyboard::press(const char* keysym) { sendKey(display_, keysym, true); }

void XTestKeyboard::release(const char* keysym) { sendKey(display_, keysym, false); }

}  // namespace lmtest
