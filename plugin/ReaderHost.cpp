#include "ReaderHost.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSocketNotifier>
#include <set>
#include <time.h>

namespace lumext {

namespace {

// The reader's main window, as the reader names its X11 class.
constexpr char kReaderWindowClass[] = "TMainActivity_LMVIEW";
// How long the reader may take to show its window; the wait also ends when
// the reader exits or an arrow key is pressed.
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
  // Before the host's X11 window goes, which would take the reader's with it.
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
  if (!separateWindow_) reader_.send("quick-view");
  for (int waited = 0; waited < kWindowWaitMs; waited += kPollMs) {
    if (!reader_.running() || x11_.arrowKeyDown()) break;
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
  listenToReader();
  return true;
}

void ReaderHost::listenToReader() {
  readerLines_ = std::make_unique<QSocketNotifier>(reader_.channel(), QSocketNotifier::Read);
  connect(readerLines_.get(), &QSocketNotifier::activated, this, [this] { readReader(); });
}

void ReaderHost::readReader() {
  bool ended = false;
  for (const std::string& line : reader_.receive(ended)) {
    if (parseReaderMessage(line) == ReaderMessage::Escape) escapePressed();
  }
  if (ended) readerLines_->setEnabled(false);
}

void ReaderHost::escapePressed() {
  if (!separateWindow_) return;
  // Closed as the window manager's close button closes it, once this call
  // is over: closing destroys this host.
  QMetaObject::invokeMethod(window(), "close", Qt::QueuedConnection);
}

void ReaderHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (readerWindow_) x11_.resize(readerWindow_, width(), height());
}

namespace {

// The lister's own keys: Esc closes it, Ctrl+Tab returns to the file list,
// '1' to '8', N and P switch its view or file. They go on to the file
// manager, not to the reader.
bool isListerKey(const QKeyEvent& event) {
  const int key = event.key();
  if (key == Qt::Key_Escape || key == Qt::Key_N || key == Qt::Key_P) return true;
  if (key == Qt::Key_Tab && (event.modifiers() & Qt::ControlModifier)) return true;
  return key >= Qt::Key_1 && key <= Qt::Key_8 && !(event.modifiers() & Qt::ControlModifier);
}

}  // namespace

void ReaderHost::keyPressEvent(QKeyEvent* event) {
  // A file manager may give the host the keyboard and leave an Esc it
  // ignores unhandled: a lister window of its own is closed here.
  if (event->key() == Qt::Key_Escape && separateWindow_) {
    escapePressed();
    return;
  }
  if (isListerKey(*event)) {
    event->ignore();
    return;
  }
  // F11 hands the keyboard to the reader itself.
  if (event->key() == Qt::Key_F11) {
    if (readerWindow_) x11_.focus(readerWindow_);
    return;
  }
  sendKey("key-down", *event);
}

void ReaderHost::keyReleaseEvent(QKeyEvent* event) {
  if (isListerKey(*event)) {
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
