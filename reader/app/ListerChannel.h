// The channel of the lister plug-in that embeds the reader: a socket the
// plug-in hands down (its descriptor named by --lister-fd) carrying one
// command a line: "key-down KEY MODIFIERS", "key-up KEY MODIFIERS" (Qt key
// codes and modifier bits), "find", "copy", "select-all", "close", and
// "quick-view" (the lister is the file manager's quick-view panel, where
// Esc belongs to the file manager). The reader listens only when the
// socket's other end is its parent process, run by the same user; the
// channel's end closes the reader too.
//
// Up the same socket the reader sends one line, "escape", for each Esc
// pressed in its own window (which has the keyboard after F11 or a click),
// so that the plug-in can close a lister window of its own; in the
// quick-view panel the reader then does not act on the key itself.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace lm {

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

// Watches the key events of the reader's windows while it is embedded:
// reports each Esc press, and in the quick-view panel keeps Esc from the
// reader altogether. Installed on the application, so that it sees the key
// whichever of the reader's widgets has the focus.
class ListerEscape : public QObject {
 public:
  explicit ListerEscape(std::function<void()> report) : report_(std::move(report)) {}
  void setQuickView() { quickView_ = true; }
  bool quickView() const { return quickView_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::function<void()> report_;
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
  std::unique_ptr<ListerEscape> escape_;
  QByteArray pending_;
  bool skipping_ = false;  // the rest of an overlong line is still to come
  unsigned long keyTime_ = 0;
};

}  // namespace lm
