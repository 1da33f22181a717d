// Detectable auto-repeat of the X keyboard extension: while a key is held
// the server sends this client repeated presses and no releases, so a
// release always means the key went up.
#pragma once

#include <xcb/xcb.h>

namespace lm {

// Asks the server for detectable auto-repeat on this connection; true when
// the server granted it.
bool requestDetectableAutoRepeat(xcb_connection_t* connection);

}  // namespace lm
