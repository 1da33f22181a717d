// The host window of one embedded reader: a native Qt 5 widget inside the
// lister. It starts the reader, waits for the reader's window and makes it
// its X11 child, keeps it at its own size, relays the keys it receives and
// the lister's commands over the reader's channel, and closes the reader
// when it is destroyed (the file manager destroys it when it closes the
// lister or moves to another file). Esc, pressed in the host or in the
// reader's own window (it comes back over the channel), closes a lister
// window of its own; in the quick-view panel it is the file manager's.
// The lister's other keys pressed in the reader's window come back too and
// are handed to the lister window, as if pressed there.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "ReaderProcess.h"
#include "X11Embedding.h"

class QSocketNotifier;

namespace lumext {

class ReaderHost : public QWidget {
 public:
  // separateWindow: the parent is a lister window of its own, not the
  // file manager's quick-view panel.
  ReaderHost(QWidget* parent, bool separateWindow);
  ~ReaderHost() override;

  // Starts the reader for the book and embeds its window. False when the
  // reader could not be started, ended, did not show its window in time,
  // or the user moved on to another file with the arrow keys meanwhile;
  // no reader is left running then.
  bool embedReader(const std::string& program, const std::string& book);

  // One of the lister's commands for the reader ("find", "copy",
  // "select-all"), which is given the keyboard first: the search field
  // the reader shows for "find" takes what the user types next.
  void sendCommand(std::string_view command);
  xcb_window_t readerWindow() const { return readerWindow_; }

  // The host a window handle of the file manager names, if it is one of
  // ours; null otherwise.
  static ReaderHost* fromHandle(void* handle);
  // Closes the readers of all hosts still there (the library is unloaded).
  static void closeAll();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void sendKey(const char* kind, const QKeyEvent& event);
  void listenToReader();
  // Keeps the reader's window at the host's place and size.
  void watchReaderWindow();
  void readReader();
  // The reader's channel has ended, and so has the reader (killed, or
  // crashed): it is reaped, and the host says so in its place.
  void readerEnded();
  // Esc pressed in the reader or the host: closes a lister window of its
  // own, leaves the quick view alone.
  void escapePressed();
  void giveReaderTheKeyboard();
  // Another of the lister's keys pressed in the reader's window: the
  // lister takes the keyboard back and gets the key.
  void listerKeyPressed(int key, unsigned modifiers);
  // Gives the keyboard to the window the host is in; returns that window.
  QWidget* takeKeyboardBack();
  static void postKey(QWidget& target, int key, Qt::KeyboardModifiers modifiers);

  const bool separateWindow_;
  ReaderProcess reader_;
  std::unique_ptr<QSocketNotifier> readerLines_;
  X11Embedding x11_;
  std::unique_ptr<QSocketNotifier> windowEvents_;  // on x11_'s connection: goes first
  xcb_window_t readerWindow_ = 0;
  std::string book_;
};

}  // namespace lumext
