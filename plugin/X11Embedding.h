// The X11 side of embedding, on a connection of the plug-in's own (xcb, so
// that X errors stay with the request that caused them): finding the
// reader's top-level window, making it a child of the host window, sizing
// and focusing it, and the state of the arrow keys.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumext {

class X11Embedding {
 public:
  X11Embedding();
  ~X11Embedding();
  X11Embedding(const X11Embedding&) = delete;
  X11Embedding& operator=(const X11Embedding&) = delete;

  bool connected() const { return connection_ != nullptr; }

  // A viewable window (a top-level, or a child of a window manager's frame)
  // whose WM_CLASS class part is className and whose _NET_WM_PID is pid;
  // 0 when there is none yet.
  xcb_window_t findWindow(const std::string& className, pid_t pid);
  bool exists(xcb_window_t window);
  // Makes child a mapped child of host at (0, 0) with the given size, and
  // watches its geometry.
  void embed(xcb_window_t child, xcb_window_t host, int width, int height);
  void resize(xcb_window_t child, int width, int height);
  // The connection's descriptor, readable when events come; -1 without one.
  int eventDescriptor() const;
  // Reads the events that came and puts child back, mapped, at (0, 0) of
  // its host in the given size when another client last moved, resized,
  // unmapped or reparented it: a window manager slower than the withdrawal
  // may still act on the reader's window as its own top-level.
  void keepGeometry(xcb_window_t child, int width, int height);
  void focus(xcb_window_t window);
  // Takes child out of its host again, unmapped, for its program to close.
  void release(xcb_window_t child);
  // Which of Up, Down, Left and Right are held down, by key code.
  std::vector<xcb_keycode_t> arrowKeysDown();
  // How long a key is held before the keyboard repeats it; negative when
  // keys are not repeated.
  int keyRepeatDelayMs();

 private:
  xcb_atom_t atom(const char* name);
  std::string classOf(xcb_window_t window);
  bool ownedBy(xcb_window_t window, pid_t pid);
  bool viewable(xcb_window_t window);
  // Whether a window manager manages the window (it carries WM_STATE).
  bool managed(xcb_window_t window);
  xcb_window_t parentOf(xcb_window_t window);
  // Takes the window back from the window manager, as a client withdraws.
  void withdraw(xcb_window_t window);
  xcb_window_t search(xcb_window_t parent, int depth, const std::string& className, pid_t pid);
  void findArrowKeys();
  // Waits until the server has done every request sent before.
  void roundTrip();
  // Errors of requests on windows that went meanwhile are of no interest.
  void discardEvents();

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t host_ = 0;  // of the last embedding
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
  xcb_atom_t wmStateAtom_ = XCB_ATOM_NONE;
  std::vector<xcb_keycode_t> arrowKeys_;
  bool arrowKeysKnown_ = false;
};

}  // namespace lumext
