#include "app/ListerChannel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <QWindow>

#include "app/ListerFocus.h"
#include "app/Log.h"
#include "app/Unitmainact.h"

namespace lm {

namespace {

// No command is longer; a longer line is dropped whole.
constexpr qsizetype kMaxLine = 64;

}  // namespace

ListerMessage parseListerMessage(const QByteArray& line) {
  const QList<QByteArray> words = line.split(' ');
  const QByteArray& verb = words.value(0);
  ListerMessage message;
  if (words.size() == 1) {
    if (verb == "find") message.kind = ListerMessage::Find;
    if (verb == "copy") message.kind = ListerMessage::Copy;
    if (verb == "select-all") message.kind = ListerMessage::SelectAll;
    if (verb == "close") message.kind = ListerMessage::Close;
    if (verb == "quick-view") message.kind = ListerMessage::QuickView;
    return message;
  }
  if (words.size() != 3 || (verb != "key-down" && verb != "key-up")) return message;
  bool keyOk = false;
  bool modifiersOk = false;
  message.key = words[1].toInt(&keyOk);
  message.modifiers = words[2].toUInt(&modifiersOk);
  if (!keyOk || !modifiersOk || message.key <= 0) return {};
  message.modifiers &= unsigned(Qt::KeyboardModifierMask);
  message.kind = verb == "key-down" ? ListerMessage::KeyDown : ListerMessage::KeyUp;
  return message;
}

QByteArray listerKeyLine(int key, Qt::KeyboardModifiers modifiers) {
  if (key == Qt::Key_Escape) return QByteArrayLiteral("escape");
  // Ctrl with a digit loads one of the reader's profiles, Ctrl+P shows its
  // Goto; the keypad's digits are not the lister's.
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool listers = (key == Qt::Key_Tab && ctrl) ||
                       (key >= Qt::Key_1 && key <= Qt::Key_8 && !ctrl &&
                        !(modifiers & Qt::KeypadModifier)) ||
                       ((key == Qt::Key_N || key == Qt::Key_P) && !ctrl);
  if (!listers) return {};
  const auto held = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                 Qt::MetaModifier);
  return "lister-key " + QByteArray::number(key) + ' ' + QByteArray::number(uint(held));
}

bool ListerKeys::eventFilter(QObject* watched, QEvent* event) {
  const bool press = event->type() == QEvent::KeyPress;
  if (!press && event->type() != QEvent::KeyRelease) return false;
  // A key reaches the window first, then its focused widget: one look at
  // it is enough. Keys the plug-in relayed were never the window's.
  if (!watched->isWindowType() || !event->spontaneous()) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  const QByteArray line = listerKeyLine(key->key(), key->modifiers());
  if (line.isEmpty()) return false;
  if (key->key() != Qt::Key_Tab && !pageHasKeyboard(watched)) return false;
  if (press && !key->isAutoRepeat() && report_) report_(line);
  return quickView_ && key->key() == Qt::Key_Escape;
}

bool ListerKeys::pageHasKeyboard(const QObject* window) const {
  if (window != static_cast<const QObject*>(page_.windowHandle())) return false;
  if (QApplication::activePopupWidget() || QApplication::activeModalWidget()) return false;
  const QWidget* focus = QApplication::focusWidget();
  return !focus || focus == &page_;
}

bool listerPeerIsParent(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
    return false;
  return peer.pid == getppid() && peer.uid == getuid();
}

ListerChannel::ListerChannel(TMainActivity_LMVIEW& form, int fd) : form_(form) {
  if (fd < 0) return;
  if (!listerPeerIsParent(fd)) {
    writeLog(QStringLiteral("lister"), QStringLiteral("channel %1 refused").arg(fd), true);
    return;
  }
  fd_ = fd;
  // Programs the reader starts have no business with the channel.
  fcntl(fd_, F_SETFD, FD_CLOEXEC);
  notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readAvailable(); });
  listerFocus_ = std::make_unique<ListerFocus>(form_);
  listerKeys_ = std::make_unique<ListerKeys>(form_, [this](const QByteArray& line) {
    writeLog(QStringLiteral("lister"), QString::fromLatin1(line) + QStringLiteral(" sent"));
    send(line);
  });
  QCoreApplication::instance()->installEventFilter(listerKeys_.get());
}

ListerChannel::~ListerChannel() { stop(); }

void ListerChannel::stop() {
  listerKeys_.reset();
  listerFocus_.reset();
  notifier_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void ListerChannel::readAvailable() {
  char chunk[512];
  const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    // The plug-in has gone: so has the lister the reader was shown in.
    stop();
    form_.close();
    return;
  }
  pending_.append(chunk, qsizetype(n));
  qsizetype end = 0;
  while ((end = pending_.indexOf('\n')) >= 0) {
    const QByteArray line = pending_.left(end);
    pending_.remove(0, end + 1);
    if (std::exchange(skipping_, false) || line.size() > kMaxLine) continue;
    writeLog(QStringLiteral("lister"), QString::fromLatin1(line));
    act(parseListerMessage(line));
  }
  // A line longer than any command is skipped up to its end.
  if (pending_.size() > kMaxLine) {
    pending_.clear();
    skipping_ = true;
  }
}

void ListerChannel::act(const ListerMessage& message) {
  switch (message.kind) {
    case ListerMessage::KeyDown: postKey(QEvent::KeyPress, message); break;
    case ListerMessage::KeyUp: postKey(QEvent::KeyRelease, message); break;
    case ListerMessage::Find: triggerAction("ActionSearch"); break;
    case ListerMessage::Copy: triggerAction("ActionCopy"); break;
    case ListerMessage::SelectAll: triggerAction("ActionSelectAll"); break;
    case ListerMessage::Close: form_.close(); break;
    case ListerMessage::QuickView: if (listerKeys_) listerKeys_->setQuickView(); break;
    case ListerMessage::Unknown: break;
  }
}

void ListerChannel::postKey(QEvent::Type type, const ListerMessage& message) {
  auto* event = new QKeyEvent(type, message.key, Qt::KeyboardModifiers(message.modifiers));
  // Distinct times, so that a release and the next press never pass for
  // one auto-repeat.
  event->setTimestamp(++keyTime_);
  QCoreApplication::postEvent(&form_, event);
}

void ListerChannel::send(const QByteArray& line) {
  if (fd_ < 0) return;
  const QByteArray bytes = line + '\n';
  // The plug-in reads as it goes; a line it cannot take now is dropped
  // rather than stall the reader.
  ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void ListerChannel::triggerAction(const char* name) {
  if (auto* action = form_.findChild<QAction*>(QString::fromLatin1(name))) action->trigger();
}

}  // namespace lm
