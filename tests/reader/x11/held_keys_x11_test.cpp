// Keys held on a real X server, pressed through the XTest extension: the
// server's own auto-repeat, as a user's keyboard produces it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>

#include "app/Commands.h"
#include "app/Customdevice.h"
#include "app/Keydetector.h"
#include "settings/Pref.h"
#include "XTestKeyboard.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

// Counts the key releases that reach the window as real ones.
class ReleaseCounter : public QObject {
 public:
  int releases = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      ++releases;
    return false;
  }
};

class HeldKeysX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X display";
    if (!keyboard.ready()) GTEST_SKIP() << "the X server has no XTest";
    // The pacing below assumes the X server's usual repeat: after 660 ms,
    // every 40 ms.
    keyboard.setRepeat(660, 40);
    run = std::make_unique<WindowRun>();
    lm::getGlobals().device->setClock(nullptr);  // real time, as the keys come
    lm::getGlobals().settings->animationAlways = false;
    ASSERT_EQ(run->open(lmtest::writeLongBook(run->root(), 30)), lm::kEngineBookOpened);
    keyboard.focus(run->form().winId());
    WindowRun::settle();
    run->form().installEventFilter(&counter);
  }
  void TearDown() override {
    if (run) run->form().removeEventFilter(&counter);
    run.reset();
  }

  // Holds the key down for that long with the event loop running.
  void hold(const char* key, int milliseconds) {
    keyboard.press(key);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    keyboard.release(key);
    WindowRun::waitFor([] { return false; }, 300);
  }

  // Pages from the book's start to that position, turned one at a time.
  int pagesTo(int position) {
    lm::runCommand(lm::cmGotoStart);
    run->waitForMoveFrom(position);
    int pages = 0;
    while (run->binding().pageStart < position && pages < 500) {
      const int before = run->binding().pageStart;
      lm::runCommand(lm::cmNextPage);
      if (run->waitForMoveFrom(before) == before) break;
      ++pages;
    }
    return pages;
  }

  lmtest::XTestKeyboard keyboard;
  std::unique_ptr<WindowRun> run;
  ReleaseCounter counter;
};

TEST_F(HeldKeysX11, PageDownHeldThreeSecondsTurnsAtTheRepeatPace) {
  ASSERT_EQ(run->binding().pageStart, 0);
  hold("Next", 3000);
  EXPECT_EQ(counter.releases, 1) << "one hold, one release";
  EXPECT_FALSE(run->form().keyDetector().tracking());
  // Repeats from 660 ms every 40 ms, a command at most every 101 ticks:
  // one in three repeats, about 20, and the release once more.
  const int pages = pagesTo(run->binding().pageStart);
  EXPECT_GE(pages, 15);
  EXPECT_LE(pages, 26);
}

TEST_F(HeldKeysX11, F2HeldSwitchesDayAndNightOnce) {
  ASSERT_TRUE(lm::getGlobals().settings->day);
  hold("F2", 2000);
  EXPECT_EQ(counter.releases, 1);
  EXPECT_FALSE(lm::getGlobals().settings->day);
}

}  // namespace
