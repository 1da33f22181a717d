// Copied-data messages between processes over X11, in place of the
// WM_COPYDATA message: the sender finds the receiving top-level window by
// the class part of its WM_CLASS, puts the bytes on a property of a window
// of its own and sends the receiver a client message naming it with the
// identifier and the byte count; the receiver reads (and so deletes) the
// property, which tells the sender the data arrived.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lm {

// The receiver refuses properties above this size.
constexpr uint32_t kCopyDataMaxBytes = 64 * 1024;

// The first top-level window (searched down to a few levels of window
// manager frames) whose WM_CLASS class part is className; 0 when none.
xcb_window_t findWindowByClass(xcb_connection_t* connection, const std::string& className);

// Sets the WM_CLASS property (instance and class) of a window.
void setWindowClass(xcb_connection_t* connection, xcb_window_t window, const std::string& instance,
                    const std::string& className);

// Sends the bytes to the window and waits at most timeoutMs until the
// receiver took them. True when it did.
bool sendCopyData(xcb_connection_t* connection, xcb_window_t target, uint32_t identifier,
                  const std::vector<uint8_t>& bytes, int timeoutMs);

// One received message.
struct CopyDataMessage {
  uint32_t identifier = 0;
  uint32_t byteCount = 0;        // as the sender declared it
  std::vector<uint8_t> bytes;    // what the property held, at most kCopyDataMaxBytes
  bool hasData = false;          // the property existed
};

// Whether an event is a copied-data client message; when it is, reads the
// sender's property into the message.
bool readCopyData(xcb_connection_t* connection, const xcb_generic_event_t* event,
                  CopyDataMessage& message);

}  // namespace lm
