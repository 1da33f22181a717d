// The keyboard of a window embedded in another program's window. X reports
// a key to the window under the pointer whenever the input focus is on one
// of its ancestors, so an embedded window that selects key events takes
// the keys wherever the pointer rests over it. Not selecting them while it
// does not hold the focus leaves them to its host.
#pragma once

#include <xcb/xcb.h>

namespace lm {

// Whether the input focus is on the window or one of its descendants.
bool holdsInputFocus(xcb_connection_t* connection, xcb_window_t window);
// Selects, or stops selecting, key presses and releases on the window,
// keeping the rest of this connection's event mask.
void selectKeyEvents(xcb_connection_t* connection, xcb_window_t window, bool selected);
// Gives the window the input focus.
void takeInputFocus(xcb_connection_t* connection, xcb_window_t window);

}  // namespace lm
