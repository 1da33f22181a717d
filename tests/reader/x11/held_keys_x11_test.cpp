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
#include "support/InputFakes.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

// Counts the key events that reach the window: real releases, and presses
// (the first and the server's repeats). Each press moves the scripted clock on by the server's
// repeat interval before the window sees it, so the reader's pacing depends
// on how many repeats came, never on how busy the machine was.
class KeyCounter : public QObject {
 public:
  static constexpr int64_t kRepeatTicks = 41;  // 40 ms in 1/1024 s

  explicit KeyCounter(lmtest::ScriptedClock& clock) : clock_(clock) {}
  int releases = 0;
  int presses = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
      ++releases;
    if (event->type() == QEvent::KeyPress) {
      clock_.now += kRepeatTicks;
      ++presses;
    }
    return false;
  }

 private:
  lmtest::ScriptedClock& clock_;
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
    lm::getGlobals().device->setClock(&clock);
    lm::getGlobals().settings->animationAlways = false;
    ASSERT_EQ(run->open(lmtest::writeLongBook(run->root(), 30)), lm::kEngineBookOpened);
    keyboard.focus(run->form().winId());
    WindowRun::settle();
    run->form().installEventFilter(&counter);
    counter.presses = 0;
  }
  void TearDown() override {
    if (run) run->form().removeEventFilter(&counter);
    run.reset();
    if (lm::getGlobals().device) lm::getGlobals().device->setClock(nullptr);
  }

  // Holds the key down for that long with the event loop running.
  void hold(const char* key, int milliseconds) {
    keyboard.press(key);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    keyboard.release(key);
    WindowRun::waitFor([this] { return counter.releases > 0 && !run->form().keyDetector().tracking(); });
    WindowRun::settle();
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
  lmtest::ScriptedClock clock;
  std::unique_ptr<WindowRun> run;
  KeyCounter counter{clock};
};

TEST_F(HeldKeysX11, PageDownHeldThreeSecondsTurnsAtTheRepeatPace) {
  ASSERT_EQ(run->binding().pageStart, 0);
  hold("Next", 3000);
  EXPECT_EQ(counter.releases, 1) << "one hold, one release";
  EXPECT_FALSE(run->form().keyDetector().tracking());
  // The server repeats from 660 ms every 40 ms; each repeat is 41 ticks on,
  // and a command comes at most every 101 ticks: one in three repeats, and
  // the release once more.
  const int repeats = counter.presses - 1;
  ASSERT_GT(repeats, 2) << "the server repeated the held key";
  const int pages = pagesTo(run->binding().pageStart);
  EXPECT_EQ(pages, repeats / 3 + 1);
}

TEST_F(HeldKeysX11, F2HeldSwitchesDayAndNightOnce) {
  ASSERT_TRUE(lm::getGlobals().settings->day);
  hold("F2", 2000);
  EXPECT_EQ(counter.releases, 1);
  EXPECT_FALSE(lm::getGlobals().settings->day);
}

}  // namespace
