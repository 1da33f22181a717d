#include "ReaderHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <set>
#include <time.h>

#include "ArrowKeyWatch.h"
#include "ListerKeys.h"

namespace lumext {

namespace {

// The reader's main window, as the reader names its X11 class.
constexpr char kReaderWindowClass[] = "TMainActivity_LMVIEW";
// How long the reader may take to show its window; the wait also ends when
// the reader exits or the user moves on with the arrow keys.
constexpr int kWindowWaitMs = 20000;
constexpr int kPollMs = 10;

// Never destroyed: the library's unload handler still reads it at exit.
std::set<ReaderHost*>& hosts() {
  static auto* all = new std::set<ReaderHost*>;
  return *all;
}

void sleepMs(int ms) {
  timespec pause{0, long(ms) * 1000000L};
  nanosleep(&pause, nullptr);
}

}  // namespace

ReaderHost::ReaderHost(QWidget* parent, bool separateWindow)
    : QWidget(parent), separateWindow_(separateWindow) {
  // The reader's window needs an X11 window to live in; it covers all of it.
  setAttribute(Qt::WA_NativeWindow);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::StrongFocus);
  hosts().insert(this);
}

ReaderHost::~ReaderHost() {
  hosts().erase(this);
  readerLines_.reset();
  // The host's X11 window would take the reader's with it: the reader
  // closes its own window, hung or not, and is seen to its end elsewhere.
  if (readerWindow_) x11_.release(readerWindow_);
  reader_.close();
}

ReaderHost* ReaderHost::fromHandle(void* handle) {
  auto* host = static_cast<ReaderHost*>(handle);
  return hosts().count(host) ? host : nullptr;
}

void ReaderHost::closeAll() {
  const std::set<ReaderHost*> all = hosts();
  for (ReaderHost* host : all) {
    if (QCoreApplication::instance()) {
      delete host;
    } else {
      host->reader_.close();
    }
  }
}

bool ReaderHost::embedReader(const std::string& program, const std::string& book) {
  const auto host = xcb_window_t(winId());
  if (!x11_.connected() || !reader_.start(program, book)) return false;
  book_ = book;
  if (!separateWindow_) reader_.send("quick-view");
  // The arrow key that moved the file list's cursor here may still be down.
  ArrowKeyWatch arrowKeys(x11_.arrowKeysDown(), x11_.keyRepeatDelayMs());
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < kWindowWaitMs) {
    if (!reader_.running() || arrowKeys.movesOn(x11_.arrowKeysDown(), waited.elapsed())) break;
    readerWindow_ = x11_.findWindow(kReaderWindowClass, reader_.pid());
    if (readerWindow_) break;
    sleepMs(kPollMs);
  }
  if (!readerWindow_) {
    reader_.kill();
    return false;
  }
  // The host's window is made on Qt's connection; have it reach the server.
  if (!x11_.exists(host)) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  x11_.embed(readerWindow_, host, width(), height());
  watchReaderWindow();
  listenToReader();
  return true;
}

void ReaderHost::watchReaderWindow() {
  const int descriptor = x11_.eventDescriptor();
  if (descriptor < 0) return;
  windowEvents_ = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
  connect(windowEvents_.get(), &QSocketNotifier::activated, this,
          [this] { x11_.keepGeometry(readerWindow_, width(), height()); });
  // Events read with the embedding's last reply wake no notifier.
  x11_.keepGeometry(readerWindow_, width(), height());
}

void ReaderHost::listenToReader() {
  readerLines_ = std::make_unique<QSocketNotifier>(reader_.channel(), QSocketNotifier::Read);
  connect(readerLines_.get(), &QSocketNotifier::activated, this, [this] { readReader(); });
}

void ReaderHost::readReader() {
  bool ended = false;
  for (const std::string& line : reader_.receive(ended)) {
    const ReaderMessage message = parseReaderMessage(line);
    if (message.kind == ReaderMessage::Escape) escapePressed();
    if (message.kind == ReaderMessage::ListerKey) listerKeyPressed(message.key, message.modifiers);
  }
  if (ended) readerEnded();
}

void ReaderHost::readerEnded() {
  readerLines_->setEnabled(false);
  if (windowEvents_) windowEvents_->setEnabled(false);
  if (readerWindow_) x11_.release(readerWindow_);
  readerWindow_ = 0;
  reader_.close();
  const QString name = QFileInfo(QFile::decodeName(QByteArray::fromStdString(book_))).fileName();
  // The reader's window no longer covers the host: the message covers it.
  auto* message = new QLabel(QStringLiteral("%1\nThe reader has ended.").arg(name), this);
  message->setObjectName(QStringLiteral("readerEnded"));
  message->setAlignment(Qt::AlignCenter);
  message->setWordWrap(true);
  message->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(message);
  message->show();
}

void ReaderHost::sendCommand(std::string_view command) {
  giveReaderTheKeyboard();
  reader_.send(command);
}

void ReaderHost::giveReaderTheKeyboard() {
  if (readerWindow_) x11_.focus(readerWindow_);
}

void ReaderHost::escapePressed() {
  if (!separateWindow_) return;
  // Closed as the window manager's close button closes it, once this call
  // is over: closing destroys this host.
  QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
}

void ReaderHost::listerKeyPressed(int key, unsigned modifiers) {
  // Ctrl+Tab only takes the keyboard back: to the file list in the quick
  // view, to the lister in a window of its own.
  if (key == Qt::Key_Tab) {
    takeKeyboardBack();
    return;
  }
  // In the quick view the view-mode and file keys would go to the file
  // list, which has other uses for them.
  if (!separateWindow_) return;
  QWidget* lister = takeKeyboardBack();
  // The widget the lister keeps its keyboard focus in is where the file
  // manager looks for its keys.
  QWidget* target = lister->focusWidget() ? lister->focusWidget() : lister;
  target->setFocus();
  postKey(*target, key, Qt::KeyboardModifiers(int(modifiers)));
}

QWidget* ReaderHost::takeKeyboardBack() {
  QWidget* lister = window();
  // The reader took the focus at the current time, which a request at
  // the time of Qt's last event would lose to: the focus is set as the
  // reader's was.
  x11_.focus(xcb_window_t(lister->winId()));
  lister->activateWindow();
  return lister;
}

void ReaderHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (readerWindow_) x11_.resize(readerWindow_, width(), height());
}

namespace {

// The lister's own keys go on to the file manager, not to the reader.
bool forTheLister(const QKeyEvent& event) {
  return isListerKey(event.key(), unsigned(event.modifiers()));
}

// The text a key press of a digit or letter carries, as the keyboard
// would give it.
QString textOf(int key, Qt::KeyboardModifiers modifiers) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z && !(modifiers & Qt::ShiftModifier))
    return QString(QChar(key - Qt::Key_A + 'a'));
  if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
    return QString(QChar(key));
  return {};
}

}  // namespace

void ReaderHost::postKey(QWidget& target, int key, Qt::KeyboardModifiers modifiers) {
  const QString text = textOf(key, modifiers);
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
  QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

void ReaderHost::keyPressEvent(QKeyEvent* event) {
  // A file manager may give the host the keyboard and leave an Esc it
  // ignores unhandled: a lister window of its own is closed here.
  if (event->key() == Qt::Key_Escape && separateWindow_) {
    escapePressed();
    return;
  }
  if (forTheLister(*event)) {
    event->ignore();
    return;
  }
  // F11 hands the keyboard to the reader itself.
  if (event->key() == Qt::Key_F11) {
    giveReaderTheKeyboard();
    return;
  }
  sendKey("key-down", *event);
}

void ReaderHost::keyReleaseEvent(QKeyEvent* event) {
  if (forTheLister(*event)) {
    event->ignore();
    return;
  }
  if (event->key() == Qt::Key_F11 || event->isAutoRepeat()) return;
  sendKey("key-up", *event);
}

void ReaderHost::paintEvent(QPaintEvent*) {
  // The reader's window covers the host; nothing to paint.
}

void ReaderHost::sendKey(const char* kind, const QKeyEvent& event) {
  reader_.send(std::string(kind) + ' ' + std::to_string(event.key()) + ' ' +
               std::to_string(unsigned(event.modifiers())));
}

}  // namespace lumext
