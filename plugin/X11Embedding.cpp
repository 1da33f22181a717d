#include "X11Embedding.h"

// The header names a member "explicit", a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumext {

namespace {

// Window managers put a frame or two between the root and a client.
constexpr int kSearchDepth = 3;
// How long a window manager gets to let go of the reader's window.
constexpr int kWithdrawWaitMs = 2000;

// The X server's own default, for a server without the keyboard extension.
constexpr int kUsualRepeatDelayMs = 660;

// Keysyms of the arrow keys.
constexpr uint32_t kArrowKeysyms[] = {0xff51, 0xff52, 0xff53, 0xff54};

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// A window's width or height: X has no empty windows.
int side(int length) { return length > 0 ? length : 1; }

}  // namespace

X11Embedding::X11Embedding() {
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    xcb_disconnect(connection);
    return;
  }
  connection_ = connection;
  root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  pidAtom_ = atom("_NET_WM_PID");
  wmStateAtom_ = atom("WM_STATE");
}

X11Embedding::~X11Embedding() {
  if (connection_) xcb_disconnect(connection_);
}

xcb_atom_t X11Embedding::atom(const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, uint16_t(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::string X11Embedding::classOf(xcb_window_t window) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_,
      xcb_get_property(connection_, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
      nullptr));
  if (!reply || reply->format != 8) return {};
  // Instance, NUL, class, NUL.
  const char* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const size_t size = size_t(xcb_get_property_value_length(reply.get()));
  const void* end = std::memchr(bytes, 0, size);
  if (!end) return {};
  const size_t start = size_t(static_cast<const char*>(end) - bytes) + 1;
  std::string name(bytes + start, size - start);
  if (!name.empty() && name.back() == '\0') name.pop_back();
  return name;
}

bool X11Embedding::ownedBy(xcb_window_t window, pid_t pid) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1),
      nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
    return false;
  return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get())) == uint32_t(pid);
}

bool X11Embedding::viewable(xcb_window_t window) {
  Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
  return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

bool X11Embedding::exists(xcb_window_t window) {
  Reply<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
      connection_, xcb_get_window_attributes(connection_, window), nullptr));
  return reply != nullptr;
}

xcb_window_t X11Embedding::search(xcb_window_t parent, int depth, const std::string& className,
                                  pid_t pid) {
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
  if (!tree) return 0;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // Every window of the class is looked at, not only the first: other
  // readers may run beside the one just started.
  for (int i = 0; i < count; ++i) {
    if (classOf(children[i]) == className && ownedBy(children[i], pid) && viewable(children[i]))
      return children[i];
  }
  if (depth <= 1) return 0;
  for (int i = 0; i < count; ++i) {
    if (const xcb_window_t found = search(children[i], depth - 1, className, pid)) return found;
  }
  return 0;
}

xcb_window_t X11Embedding::findWindow(const std::string& className, pid_t pid) {
  if (!connection_) return 0;
  return search(root_, kSearchDepth, className, pid);
}

bool X11Embedding::managed(xcb_window_t window) {
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      connection_, xcb_get_property(connection_, 0, window, wmStateAtom_, XCB_ATOM_ANY, 0, 0),
      nullptr));
  return reply && reply->type != XCB_ATOM_NONE;
}

xcb_window_t X11Embedding::parentOf(xcb_window_t window) {
  Reply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
  return tree ? tree->parent : 0;
}

void X11Embedding::withdraw(xcb_window_t window) {
  if (!managed(window)) return;
  // The client withdraws itself: unmapped, and told so to the root.
  xcb_unmap_window(connection_, window);
  xcb_unmap_notify_event_t event{};
  event.response_type = XCB_UNMAP_NOTIFY;
  event.event = root_;
  event.window = window;
  xcb_send_event(connection_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
  for (int waited = 0; waited < kWithdrawWaitMs; waited += 10) {
    if (!managed(window) && parentOf(window) == root_) return;
    timespec pause{0, 10 * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

void X11Embedding::embed(xcb_window_t child, xcb_window_t host, int width, int height) {
  if (!connection_) return;
  // Out of the window manager's hands first, or it would keep or unmap a
  // client that leaves its frame.
  withdraw(child);
  const uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_change_window_attributes(connection_, child, XCB_CW_EVENT_MASK, events);
  host_ = host;
  xcb_reparent_window(connection_, child, host, 0, 0);
  resize(child, width, height);
  xcb_map_window(connection_, child);
  // The window is the host's child when the lister returns.
  roundTrip();
}

void X11Embedding::resize(xcb_window_t child, int width, int height) {
  if (!connection_) return;
  const uint32_t values[] = {0, 0, uint32_t(side(width)), uint32_t(side(height))};
  xcb_configure_window(connection_, child,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                           XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(connection_);
}

int X11Embedding::eventDescriptor() const {
  return connection_ ? xcb_get_file_descriptor(connection_) : -1;
}

void X11Embedding::keepGeometry(xcb_window_t child, int width, int height) {
  if (!connection_) return;
  // The last event of each kind tells the window's state.
  bool elsewhere = false, away = false, hidden = false, gone = false;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
    switch (event->response_type & 0x7F) {
      case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        if (child != 0 && configure->window == child)
          elsewhere = configure->x != 0 || configure->y != 0 ||
                      configure->width != side(width) || configure->height != side(height);
        break;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        if (child != 0 && reparent->window == child) away = reparent->parent != host_;
        break;
      }
      case XCB_UNMAP_NOTIFY:
        if (child != 0 && reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window == child)
          hidden = true;
        break;
      case XCB_MAP_NOTIFY:
        if (child != 0 && reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == child)
          hidden = false;
        break;
      case XCB_DESTROY_NOTIFY: {
        const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (child != 0 && destroy->window == child) gone = true;
        break;
      }
    }
    std::free(event);
  }
  if (gone || child == 0) return;
  if (away) xcb_reparent_window(connection_, child, host_, 0, 0);
  if (away || elsewhere) resize(child, width, height);
  if (away || hidden) {
    xcb_map_window(connection_, child);
    xcb_flush(connection_);
  }
}

void X11Embedding::focus(xcb_window_t window) {
  if (!connection_) return;
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
  xcb_flush(connection_);
}

void X11Embedding::findArrowKeys() {
  arrowKeysKnown_ = true;
  const xcb_setup_t* setup = xcb_get_setup(connection_);
  const int first = setup->min_keycode;
  const int count = setup->max_keycode - setup->min_keycode + 1;
  Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
      connection_, xcb_get_keyboard_mapping(connection_, xcb_keycode_t(first), uint8_t(count)),
      nullptr));
  if (!mapping || mapping->keysyms_per_keycode == 0) return;
  const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
  const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
  const int perKey = mapping->keysyms_per_keycode;
  for (int i = 0; i * perKey < length && i < count; ++i) {
    for (uint32_t arrow : kArrowKeysyms) {
      if (keysyms[i * perKey] == arrow) arrowKeys_.push_back(xcb_keycode_t(first + i));
    }
  }
}

std::vector<xcb_keycode_t> X11Embedding::arrowKeysDown() {
  std::vector<xcb_keycode_t> down;
  if (!connection_) return down;
  if (!arrowKeysKnown_) findArrowKeys();
  Reply<xcb_query_keymap_reply_t> keymap(
      xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
  if (!keymap) return down;
  for (xcb_keycode_t key : arrowKeys_) {
    if (keymap->keys[key / 8] & (1 << (key % 8))) down.push_back(key);
  }
  return down;
}

int X11Embedding::keyRepeatDelayMs() {
  if (!connection_) return kUsualRepeatDelayMs;
  Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
      connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
      nullptr));
  if (!use || !use->supported) return kUsualRepeatDelayMs;
  Reply<xcb_xkb_get_controls_reply_t> controls(xcb_xkb_get_controls_reply(
      connection_, xcb_xkb_get_controls(connection_, XCB_XKB_ID_USE_CORE_KBD), nullptr));
  if (!controls) return kUsualRepeatDelayMs;
  if (!(controls->enabledControls & XCB_XKB_BOOL_CTRL_REPEAT_KEYS)) return -1;
  return controls->repeatDelay;
}

void X11Embedding::release(xcb_window_t child) {
  if (!connection_) return;
  xcb_unmap_window(connection_, child);
  xcb_reparent_window(connection_, child, root_, 0, 0);
  // The window may be gone with its program: the error is of no interest.
  roundTrip();
  discardEvents();
}

void X11Embedding::roundTrip() {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11Embedding::discardEvents() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

}  // namespace lumext
