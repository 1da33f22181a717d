/*
 * Couples the window's selection of key events to whether it holds the X11 input focus. Native
 * focus events, and the constructor once at the start, lead to followFocus(), which reads the
 * present state and passes it on; a real mouse press takes the focus. Without an X11 connection no
 * filter is installed.
 */
#include "app/ListerFocus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <qguiapplication_platform.h>

#include "platform/x11/X11KeyboardFocus.h"

namespace lm {

namespace {

xcb_connection_t* x11Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

ListerFocus::ListerFocus(QWidget& form) : form_(form) {
  xcb_connection_t* connection = x11Connection();
  if (!connection) return;
  connection_ = connection;
  // winId() creates the native window if there is none yet, so it comes before windowHandle() is
  // asked for.
  window_ = unsigned(form.winId());
  QCoreApplication::instance()->installNativeEventFilter(this);
  if (QWindow* window = form.windowHandle()) window->installEventFilter(this);
  followFocus();
}

ListerFocus::~ListerFocus() {
  if (!connection_) return;
  if (QWindow* window = form_.windowHandle()) window->removeEventFilter(this);
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ListerFocus::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events that another client sent; without the mask those would match neither
  // type.
  const uint8_t type = event->response_type & 0x7F;
  // The focus events' details depend on where the pointer is; the focus
  // itself is asked for instead.
  if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) followFocus();
  return false;
}

bool ListerFocus::eventFilter(QObject*, QEvent* event) {
  // A press posted within the program is not spontaneous and leaves the focus alone.
  if (event->type() == QEvent::MouseButtonPress && event->spontaneous())
    takeInputFocus(static_cast<xcb_connection_t*>(connection_), window_);
  return false;
}

void ListerFocus::followFocus() {
  auto* connection = static_cast<xcb_connection_t*>(connection_);
  selectKeyEvents(connection, window_, holdsInputFocus(connection, window_));
}

}  // namespace lm
