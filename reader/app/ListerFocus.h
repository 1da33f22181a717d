// The keyboard of the reader embedded in a lister: the reader takes keys
// only while it holds the keyboard, which the plug-in gives it (F11) or a
// click in it takes; the pointer merely resting over it leaves the keys to
// the file manager. Does nothing on a platform other than X11.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWidget;

namespace lm {

class ListerFocus : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit ListerFocus(QWidget& form);
  ~ListerFocus() override;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Takes key events exactly while the window holds the keyboard.
  void followFocus();

  QWidget& form_;
  void* connection_ = nullptr;  // xcb_connection_t of Qt's own connection
  unsigned window_ = 0;
};

}  // namespace lm
