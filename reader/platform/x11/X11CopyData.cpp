/*
 * Hands a block of bytes from one X client to another and confirms its arrival. The sender stores
 * the bytes as a property on a temporary window, sends the target a client message naming that
 * window, then waits for the property to be deleted. The receiver's read deletes it, which serves
 * as the acknowledgement. Both sides meet through one atom, used as message type, property name
 * and property type. The target can be found beforehand by the window class it has set on itself.
 */
#include "platform/x11/X11CopyData.h"

#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace lm {

namespace {

constexpr char kAtomName[] = "_LUMORA_COPYDATA";
constexpr int kFrameDepth = 4;  // window-manager frames around a client window

// Creates the atom when it does not exist yet, so sender and receiver get the same id whichever
// runs first. Waits for the server, and gives XCB_ATOM_NONE when no reply comes.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// The class part of WM_CLASS: the second of two zero-terminated strings.
std::string windowClassOf(xcb_connection_t* c, xcb_window_t window) {
  // The length is counted in 32-bit units, so 256 reads up to 1024 bytes.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
  std::string result;
  if (reply && reply->format == 8) {
    const auto* text = static_cast<const char*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    const void* zero = std::memchr(text, 0, size_t(length));
    if (zero) {
      const char* start = static_cast<const char*>(zero) + 1;
      const char* end = text + length;
      result.assign(start, size_t(end - start));
      // The value "a\0Reader\0" leaves "Reader\0" after the first zero, cut here to "Reader". A
      // value without the closing zero is accepted as it is.
      const size_t cut = result.find('\0');
      if (cut != std::string::npos) result.resize(cut);
    }
  }
  std::free(reply);
  return result;
}

xcb_window_t searchChildren(xcb_connection_t* c, xcb_window_t parent, const std::string& name,
                            int depth) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  const int count = xcb_query_tree_children_length(tree);
  xcb_window_t found = 0;
  // All siblings are compared before any of them is descended into, so a match on this level wins
  // over one nested deeper. A depth of 4 covers the parent's children and three levels below them.
  for (int i = 0; i < count && !found; ++i)
    if (windowClassOf(c, children[i]) == name) found = children[i];
  for (int i = 0; i < count && !found && depth > 1; ++i)
    found = searchChildren(c, children[i], name, depth - 1);
  // The children array lies inside the reply, so it is freed only after both loops.
  std::free(tree);
  return found;
}

// Waits for the deletion of the property on our window.
bool waitForDeletion(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The queue is emptied before poll(): xcb may already have read the event from the socket, and
    // poll() would then not wake for it.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      // Storing the property raises a PropertyNotify too, with the state for a new value, so the
      // state must be checked. The mask drops the bit that marks events sent by another client.
      const bool deleted =
          (event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
          reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window &&
          reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == atom &&
          reinterpret_cast<xcb_property_notify_event_t*>(event)->state == XCB_PROPERTY_DELETE;
      std::free(event);
      if (deleted) return true;
    }
    if (xcb_connection_has_error(c)) return false;
    // Computed again on each round, since poll() may return early for an unrelated event or a
    // signal. Less than a whole millisecond left counts as expired.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&waiting, 1, int(left.count()));
  }
}

}  // namespace

xcb_window_t findWindowByClass(xcb_connection_t* c, const std::string& className) {
  if (!c || xcb_connection_has_error(c)) return 0;
  for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem;
       xcb_screen_next(&it)) {
    if (xcb_window_t found = searchChildren(c, it.data->root, className, kFrameDepth)) return found;
  }
  return 0;
}

void setWindowClass(xcb_connection_t* c, xcb_window_t window, const std::string& instance,
                    const std::string& className) {
  std::string value = instance;
  // Both strings carry their terminating zero, and the size sent counts them; windowClassOf relies
  // on the first zero to find the class.
  value.push_back('\0');
  value += className;
  value.push_back('\0');
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                      uint32_t(value.size()), value.data());
  xcb_flush(c);
}

bool sendCopyData(xcb_connection_t* c, xcb_window_t target, uint32_t identifier,
                  const std::vector<uint8_t>& bytes, int timeoutMs) {
  if (!c || xcb_connection_has_error(c) || !target || bytes.size() > kCopyDataMaxBytes)
    return false;
  const xcb_atom_t atom = internAtom(c, kAtomName);
  if (atom == XCB_ATOM_NONE) return false;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t holder = xcb_generate_id(c);
  // Property events are selected as the window is created, before the property exists, so even a
  // very quick deletion is reported.
  const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, holder, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  // Must precede the message: the server handles one connection's requests in order, so the bytes
  // are in place when the receiver looks for them.
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, holder, atom, atom, 8, uint32_t(bytes.size()),
                      bytes.data());

  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = target;
  message.type = atom;
  message.data.data32[0] = identifier;
  message.data.data32[1] = uint32_t(bytes.size());
  message.data.data32[2] = holder;
  message.data.data32[3] = atom;
  // With an empty event mask the server delivers the message to the client that created the target
  // window.
  xcb_send_event(c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(c);

  const bool taken = waitForDeletion(c, holder, atom, timeoutMs);
  // The property goes with its window, so a receiver that reads after the timeout gets the message
  // without data.
  xcb_destroy_window(c, holder);
  xcb_flush(c);
  return taken;
}

bool readCopyData(xcb_connection_t* c, const xcb_generic_event_t* event, CopyDataMessage& message) {
  if (!c || !event || (event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
  // Interned once, on the first client message, which spares a round trip to the server for each
  // later one.
  static xcb_atom_t atom = internAtom(c, kAtomName);
  if (atom == XCB_ATOM_NONE || client->type != atom || client->format != 32) return false;
  message = CopyDataMessage{};
  message.identifier = client->data.data32[0];
  message.byteCount = client->data.data32[1];
  const xcb_window_t holder = client->data.data32[2];
  // Read with delete: the sender waits for the deletion. Never more than
  // the cap, whatever the count says.
  xcb_generic_error_t* error = nullptr;  // a window that is gone
  // The length is again in 32-bit units: 65536 / 4 = 16384. The server deletes a property only
  // when it was read to its end, so a larger one stays in place and its sender runs into its
  // timeout.
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 1, holder, atom, atom, 0, kCopyDataMaxBytes / 4), &error);
  std::free(error);
  if (reply && reply->format == 8 && reply->type == atom && reply->bytes_after == 0) {
    const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply));
    const int length = xcb_get_property_value_length(reply);
    message.bytes.assign(data, data + length);
    message.hasData = length > 0;
  }
  std::free(reply);
  // True says that the message was of this kind, even when the property could not be read; hasData
  // tells whether bytes came with it.
  return true;
}

}  // namespace lm
