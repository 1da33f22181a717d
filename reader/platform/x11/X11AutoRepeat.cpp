/*
 * Negotiates the keyboard extension, which must come before its other requests, then sets one
 * per-client flag. Both steps wait for the server's reply, and a missing reply counts as a
 * refusal.
 */
#include "platform/x11/X11AutoRepeat.h"

// The header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace lm {

bool requestDetectableAutoRepeat(xcb_connection_t* connection) {
  if (!connection) return false;
  xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr);
  const bool supported = use && use->supported;
  std::free(use);
  if (!supported) return false;
  // Passed twice below: as the mask of flags to change and as their new value.
  const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
      connection,
      xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
  const bool granted = reply && (reply->value & flag);
  std::free(reply);
  return granted;
}

}  // namespace lm
