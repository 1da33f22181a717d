// The channel of the lister plug-in that embeds the reader: a socket the
// plug-in hands down (its descriptor named by --lister-fd) carrying one
// command a line: "key-down KEY MODIFIERS", "key-up KEY MODIFIERS" (Qt key
// codes and modifier bits), "find", "copy", "select-all" and "close". The
// reader listens only when the socket's other end is its parent process,
// run by the same user; the channel's end closes the reader too.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <memory>

class QSocketNotifier;

namespace lm {

class TMainActivity_LMVIEW;

struct ListerMessage {
  enum Kind { Unknown, KeyDown, KeyUp, Find, Copy, SelectAll, Close };
  Kind kind = Unknown;
  int key = 0;
  unsigned modifiers = 0;
};

// One line of the channel, without its line end.
ListerMessage parseListerMessage(const QByteArray& line);

// Whether the socket's other end is this process's parent, of this user.
bool listerPeerIsParent(int fd);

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
  void stop();

  TMainActivity_LMVIEW& form_;
  int fd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  QByteArray pending_;
  bool skipping_ = false;  // the rest of an overlong line is still to come
  unsigned long keyTime_ = 0;
};

}  // namespace lm
