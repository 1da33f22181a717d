// The whole reader in a test: its globals made as the program makes them
// (in folders of their own, with the build's assets), the real main window
// shown, and helpers that drive it with Qt events and a scripted clock.
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "app/Unitmainact.h"
#include "support/InputFakes.h"

namespace lmtest {

class WindowRun {
 public:
  WindowRun();
  ~WindowRun();
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;

  lm::TMainActivity_LMVIEW& form() { return *form_; }
  lm::EngineBinding& binding();
  const QString& root() const { return root_; }
  QString logPath() const { return root_ + QStringLiteral("/lmview.log"); }
  // The log's lines as "tag: message".
  QStringList logLines() const;

  // Opens through the binding and waits until the engine reported and the
  // first page was painted; the binding's result code (2 opened, 3 failed).
  int open(const QString& path);
  // Waits until the condition holds, running the event loop; false after
  // the time limit.
  static bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000);
  // Lets posted events and repaints run.
  static void settle();
  // The page start the engine reports now.
  int enginePosition();
  // Waits until the shown page's start differs from `from`; its new start.
  int waitForMoveFrom(int from);

  void key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void wheel(int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  // Pointer events on the page surface, in its coordinates.
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void move(QPoint to, Qt::MouseButton button = Qt::LeftButton);
  void release(QPoint at, Qt::MouseButton button = Qt::LeftButton);
  void click(QPoint at) {
    press(at);
    release(at);
  }
  void drag(QPoint from, QPoint to);
  QSize pageSize();

  ScriptedClock clock;

 private:
  QTemporaryDir dir_;
  QString root_;
  std::unique_ptr<lm::TMainActivity_LMVIEW> form_;
};

// A book of ours long enough for many pages: chapters of plain prose; with
// `noteEvery`, every so many paragraphs link a footnote, which the pages
// show at their foot.
QString writeLongBook(const QString& folder, int chapters = 8, int paragraphs = 14,
                      int noteEvery = 0);

// Pixels of an image area that differ from a colour by more than a margin.
int inkedPixels(const QImage& image, const QRect& area, QColor background, int margin = 60);

}  // namespace lmtest
