/*
 * Watches the application's native event stream and turns client messages for the main window into
 * onCopyData calls. The constructor stores the connection and installs the filter only when Qt
 * runs on X11. The destructor therefore takes a non-null connection_ as the sign that there is a
 * filter to remove.
 */
#include "app/CopyDataReceiver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <qguiapplication_platform.h>

#include "app/Unitmainact.h"
#include "platform/x11/X11CopyData.h"

namespace lm {

CopyDataReceiver::CopyDataReceiver(TMainActivity_LMVIEW* form) : form_(form) {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return;
  connection_ = x11->connection();
  // winId creates the native window when there is none yet, so the class name can be set before
  // the window is shown.
  window_ = unsigned(form->winId());
  const QString instance = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  setWindowClass(static_cast<xcb_connection_t*>(connection_), window_, instance.toStdString(),
                 kMainWindowClass);
  QCoreApplication::instance()->installNativeEventFilter(this);
}

CopyDataReceiver::~CopyDataReceiver() {
  if (connection_ && QCoreApplication::instance())
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CopyDataReceiver::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit marks events sent by another client, so it is masked off: 0xA1 becomes 0x21, which
  // is XCB_CLIENT_MESSAGE.
  if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
  if (reinterpret_cast<const xcb_client_message_event_t*>(event)->window != window_) return false;
  CopyDataMessage data;
  if (!readCopyData(static_cast<xcb_connection_t*>(connection_), event, data)) return false;
  const QByteArray bytes = data.hasData ? QByteArray(reinterpret_cast<const char*>(data.bytes.data()),
                                                     qsizetype(data.bytes.size()))
                                        : QByteArray();
  form_->onCopyData(data.identifier, bytes, data.byteCount);
  return true;
}

}  // namespace lm
