// The channel of the lister plug-in that embeds the reader: a socket the
// plug-in hands down (its descriptor named by --lister-fd) carrying one
// command a line: "key-down KEY MODIFIERS", "key-up KEY MODIFIERS" (Qt key
// codes and modifier bits), "find", "copy", "select-all", "close", and
// "quick-view" (the lister is the file manager's quick-view panel, where
// Esc belongs to the file manager). The reader listens only when the
// socket's other end is its parent process, run by the same user; the
// channel's end closes the reader too.
//
// The reader takes keys only while its window holds the keyboard, after
// F11 or a click in it (ListerFocus). Up the same socket it reports the
// keys pressed on its page that belong to the lister:
// "escape" for Esc, so that the plug-in can close a lister window of its
// own (in the quick-view panel the reader then does not act on the key
// itself), and "lister-key KEY MODIFIERS" (Qt key code and modifier bits)
// for Ctrl+Tab, '1' to '8' and N or P without Ctrl, which the plug-in
// hands to the lister (its view-mode and next/previous-file keys); the
// reader still acts on these as on any key.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace lm {

class ListerFocus;
class TMainActivity_LMVIEW;

struct ListerMessage {
  enum Kind { Unknown, KeyDown, KeyUp, Find, Copy, SelectAll, Close, QuickView };
  Kind kind = Unknown;
  int key = 0;
  unsigned modifiers = 0;
};

// One line of the channel, without its line end.
ListerMessage parseListerMessage(const QByteArray& line);

// Whether the socket's other end is this process's parent, of this user.
bool listerPeerIsParent(int fd);

// The line that reports a press of the lister's key, or an empty one for
// a key that is the reader's alone.
QByteArray listerKeyLine(int key, Qt::KeyboardModifiers modifiers);

// Watches the key events of the reader's windows while it is embedded:
// reports each press of the lister's keys as its line, and in the
// quick-view panel keeps Esc from the reader altogether. Only keys pressed
// while the page itself (the main window) has the keyboard count: typed
// into a field, a list or a dialog of the reader, they are the reader's;
// Ctrl+Tab, which gives the keyboard back, counts everywhere. Installed on
// the application, so that it sees the key whichever of the reader's
// widgets has the focus.
class ListerKeys : public QObject {
 public:
  ListerKeys(QWidget& page, std::function<void(const QByteArray&)> report)
      : page_(page), report_(std::move(report)) {}
  void setQuickView() { quickView_ = true; }
  bool quickView() const { return quickView_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool pageHasKeyboard(const QObject* window) const;

  QWidget& page_;
  std::function<void(const QByteArray&)> report_;
  bool quickView_ = false;
};

class ListerChannel : public QObject {
 public:
  // Takes the descriptor; does nothing when its peer is not the parent.
  ListerChannel(TMainActivity_LMVIEW& form, int fd);
  ~ListerChannel() override;
  bool listening() const { return notifier_ != nullptr; }

 private:
  void readAvailable();
  void act(const ListerMessage& message);
  void postKey(QEvent::Type type, const ListerMessage& message);
  void triggerAction(const char* name);
  void send(const QByteArray& line);
  void stop();

  TMainActivity_LMVIEW& form_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::unique_ptr<ListerKeys> listerKeys_;
  std::unique_ptr<ListerFocus> listerFocus_;
  QByteArray pending_;
  bool skipping_ = false;  // the rest of an overlong line is still to come
  unsigned long keyTime_ = 0;
};

}  // namespace lm
