/*
 * Finds out whether the focus lies inside a window and switches that window's key events on or
 * off. The focus test climbs from the focused window towards the root, asking the server for each
 * parent.
 */
#include "platform/x11/X11KeyboardFocus.h"

#include <cstdlib>

namespace lm {

namespace {

// Deeper than any window tree the reader's windows sit in.
constexpr int kMaxDepth = 32;

constexpr uint32_t kKeyEvents = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;

xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t window) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
  // A window that has vanished ends the climb just as the root does.
  if (!tree) return XCB_WINDOW_NONE;
  // The root's parent is none.
  const xcb_window_t parent = tree->parent;
  std::free(tree);
  return parent;
}

}  // namespace

bool holdsInputFocus(xcb_connection_t* c, xcb_window_t window) {
  xcb_get_input_focus_reply_t* reply =
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
  if (!reply) return false;
  xcb_window_t focus = reply->focus;
  std::free(reply);
  // None and PointerRoot name no window.
  for (int depth = 0; focus > XCB_INPUT_FOCUS_POINTER_ROOT && depth < kMaxDepth; ++depth) {
    if (focus == window) return true;
    focus = parentOf(c, focus);
  }
  return false;
}

void selectKeyEvents(xcb_connection_t* c, xcb_window_t window, bool selected) {
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  if (!attributes) return;
  // Setting an event mask replaces this connection's whole mask on the window, so the current bits
  // are fetched and carried over.
  const uint32_t mask = attributes->your_event_mask;
  std::free(attributes);
  const uint32_t wanted = selected ? mask | kKeyEvents : mask & ~kKeyEvents;
  if (wanted == mask) return;
  xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &wanted);
  xcb_flush(c);
}

void takeInputFocus(xcb_connection_t* c, xcb_window_t window) {
  // Should the window stop being viewable, the focus passes to its closest viewable ancestor.
  xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush(c);
}

}  // namespace lm
