// A reader window over the real engine with a book open, for the panel
// tests: finds a panel by its form name and drives it as a user would.
#pragma once

#include <QDir>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/Book.h"
#include "app/Mainapp.h"
#include "settings/Pref.h"
#include "support/WindowRun.h"

namespace lmtest {

class PanelTest : public ::testing::Test {
 protected:
  // Opens the book, or the long sample book of chapters when none is named.
  void openBook(const QString& path = {}) {
    run = std::make_unique<WindowRun>();
    const QString book = path.isEmpty() ? writeLongBook(run->root()) : path;
    ASSERT_EQ(run->open(book), lm::kEngineBookOpened);
    lm::getGlobals().settings->animationAlways = false;
  }
  void TearDown() override { run.reset(); }

  template <typename Panel>
  Panel* panel(const char* name) {
    return run->form().findChild<Panel*>(QString::fromLatin1(name));
  }
  lm::EngineBinding& binding() { return run->binding(); }
  // The engine's page start, once the window has caught up with it.
  int position() {
    WindowRun::settle();
    return run->enginePosition();
  }
  // Keys typed into the widget that has the focus.
  static void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "something has the focus";
    QTest::keyClick(target, Qt::Key(key), modifiers);
  }
  static void typeText(const QString& text) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "something has the focus";
    QTest::keyClicks(target, text);
  }
  // The first point of a page, from the shown one on, whose hit test
  // answers as asked; the pages are turned to it.
  std::optional<QPoint> findOnPages(const std::function<bool(const LmTapInfo&)>& wanted, int pages = 8) {
    const QSize size = run->pageSize();
    for (int turn = 0; turn < pages; ++turn) {
      for (int y = 0; y < size.height(); y += 6) {
        for (int x = 0; x < size.width(); x += 6) {
          const LmTapInfo* info = binding().tapInfo(x, y);
          if (info && wanted(*info)) return QPoint(x, y);
        }
      }
      const int before = binding().pageStart;
      run->key(Qt::Key_PageDown);
      if (run->waitForMoveFrom(before) == before) break;
    }
    return std::nullopt;
  }
  // A press held longer than a tap, on the page surface.
  void longPress(QPoint at) {
    run->press(at);
    run->clock.now += 1200;
    run->release(at);
    WindowRun::settle();
  }
  // The window with its shown panel, for a person to look at.
  void screenshot(const QString& name) {
    WindowRun::settle();
    run->form().grab().save(QDir::current().filePath(name));
  }

  std::unique_ptr<WindowRun> run;
};

}  // namespace lmtest
