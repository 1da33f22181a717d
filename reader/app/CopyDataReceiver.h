// The receiving side of copied-data messages on X11: gives the main
// window its class name and hands each message that names it to the
// window. Does nothing on a platform other than X11.
#pragma once

#include <QAbstractNativeEventFilter>

namespace lm {

class TMainActivity_LMVIEW;

class CopyDataReceiver : public QAbstractNativeEventFilter {
 public:
  explicit CopyDataReceiver(TMainActivity_LMVIEW* form);
  ~CopyDataReceiver() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  TMainActivity_LMVIEW* form_;
  void* connection_ = nullptr;  // xcb_connection_t of Qt's own connection
  unsigned window_ = 0;
};

}  // namespace lm
