// A keyboard on the X server driven through the XTest extension, kept
// apart so that Xlib's macros never meet Qt's names.
#pragma once

#include <cstdint>

namespace lmtest {

class XTestKeyboard {
 public:
  XTestKeyboard();
  ~XTestKeyboard();
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  // False without a display or without XTest.
  bool ready() const { return ready_; }
  // The server's auto-repeat: first repeat after delayMs, then every intervalMs.
  void setRepeat(int delayMs, int intervalMs);
  void focus(unsigned long window);
  // Keys by their X key symbol names ("Next", "F2").
  void press(const char* keysym);
  void release(const char* keysym);

 private:
  void* display_ = nullptr;
  bool ready_ = false;
};

}  // namespace lmtest
