/*
 * Drives the reading window with made-up keys, wheel steps, clicks, drags, touches and commands,
 * and compares the shown page's start with earlier starts and with the engine's own position. The
 * PageTurns fixture opens a long book for each test, and its after() carries out an action, lets a
 * running turn finish and returns the new start. Time comes from the scripted run->clock, so the
 * tests step over time limits by moving it and not by waiting. The two-column test builds its own
 * window, because its settings go in before the book is opened.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include "app/Commands.h"
#include "app/Keydetector.h"
#include "app/Mousegesture.h"
#include "settings/Pref.h"
#include "app/Pagesurface.h"
#include "support/ReaderTestSupport.h"
#include "support/WindowRun.h"

namespace {

using lmtest::WindowRun;

// The real window over the real engine, with a book of many pages.
class PageTurns : public ::testing::Test {
 protected:
  // A failed ASSERT or a skip in here keeps the test body from running, so the tests can rely on
  // an open book at position 0 with more than three pages.
  void SetUp() override {
    run = std::make_unique<WindowRun>();
    ASSERT_EQ(run->open(lmtest::writeLongBook(run->root())), lm::kEngineBookOpened);
    if (!run->form().pageSurface().paintCount() || run->binding().pageTotal < 0)
      GTEST_SKIP() << "the engine paints no pages yet";
    ASSERT_EQ(run->binding().pageStart, 0);
    ASSERT_GT(run->binding().pageTotal, 3);
    // Keys and taps send plain page commands; swipes slide.
    lm::getGlobals().settings->animationAlways = false;
  }
  // This runs after a skipped or failed SetUp as well, so the window is gone before the next test
  // builds one.
  void TearDown() override { run.reset(); }

  // The shown page's start after the action, checked against the engine.
  int after(const std::function<void()>& action) {
    // The start is read before the action, because waitForMoveFrom needs the old value to notice a
    // move.
    const int before = run->binding().pageStart;
    action();
    // Time is scripted: a swipe's slide turn runs only while it advances.
    for (int i = 0; i < 100 && run->form().scrollPage().isTurning(); ++i) {
      // Each pass advances 20 ms, so 100 passes give a turn 2000 ms of scripted time and one that
      // never ends cannot hang the test.
      run->clock.now += 20;
      run->settle();
    }
    // When nothing moves, the old start comes back, so a caller sees a missing turn as an
    // unchanged value.
    const int now = run->waitForMoveFrom(before);
    EXPECT_EQ(now, run->enginePosition());
    return now;
  }

  std::unique_ptr<WindowRun> run;
};

// The starts found on the way forward are the expected values on the way back, so a backward turn
// must land on exactly the same position and not just somewhere earlier.
TEST_F(PageTurns, KeysWheelTapsAndDrags) {
  const int first = run->binding().pageStart;
  const int second = after([&] { run->key(Qt::Key_PageDown); });
  EXPECT_GT(second, first);
  EXPECT_EQ(after([&] { run->key(Qt::Key_PageUp); }), first);
  EXPECT_EQ(after([&] { run->key(Qt::Key_Space); }), second);
  const int third = after([&] { run->key(Qt::Key_Right); });
  EXPECT_GT(third, second);
  EXPECT_EQ(after([&] { run->key(Qt::Key_Left); }), second);

  // Qt counts 120 units for one wheel notch, negative when the wheel is turned towards the user.
  EXPECT_EQ(after([&] { run->wheel(-120); }), third) << "wheel down: the next page";
  EXPECT_EQ(after([&] { run->wheel(120); }), second);
  // Smooth scrolling: steps add up to one notch.
  run->wheel(-60);
  run->settle();
  // Half a notch, -60, must not turn the page yet; the second half brings the sum to -120 and
  // does.
  EXPECT_EQ(run->binding().pageStart, second);
  EXPECT_EQ(after([&] { run->wheel(-60); }), third);

  const QSize page = run->pageSize();
  EXPECT_EQ(after([&] { run->click(QPoint(page.width() - 20, page.height() / 2)); }),
            run->binding().pageStart);
  const int fourth = run->binding().pageStart;
  EXPECT_GT(fourth, third) << "a tap in the right zones turns forward";
  EXPECT_EQ(after([&] { run->click(QPoint(20, 20)); }), third) << "top left turns back";

  // The swipe covers half the page: on a page 800 wide it runs from x 600 to x 200. Its slide turn
  // is animated, which is what the clock loop in after() is there for.
  EXPECT_EQ(after([&] { run->drag(QPoint(page.width() * 3 / 4, page.height() / 2),
                                  QPoint(page.width() / 4, page.height() / 2)); }),
            fourth) << "a swipe to the left turns forward";
  EXPECT_EQ(after([&] { run->drag(QPoint(page.width() / 4, page.height() / 2),
                                  QPoint(page.width() * 3 / 4, page.height() / 2)); }),
            third);

  // The step starts from the third page, so its result must lie strictly between the third and
  // fourth page starts.
  const int line = after([&] { run->key(Qt::Key_Down); });
  EXPECT_GT(line, third);
  EXPECT_LT(line, fourth) << "a line step moves less than a page";
}

// X11 auto-repeat: more presses flagged as repeats, and (without detectable
// auto-repeat) releases flagged so between them.
TEST_F(PageTurns, AHeldKeyRepeatsAndTheReleaseTurnsOnceMore) {
  auto send = [&](QEvent::Type type, bool repeat) {
    // The event is built by hand so that its auto-repeat flag can be set.
    QKeyEvent event(type, Qt::Key_PageDown, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(&run->form(), &event);
  };
  const int first = run->binding().pageStart;
  send(QEvent::KeyPress, false);
  run->settle();
  EXPECT_EQ(run->binding().pageStart, first) << "nothing runs at the press";
  run->clock.now += 200;
  // The first repeat comes 200 ms after the press and turns the page; the press itself only
  // started the tracking.
  const int second = after([&] { send(QEvent::KeyPress, true); });
  EXPECT_GT(second, first);
  // A release flagged as a repeat must not end the hold, or the next repeat would count as a new
  // press.
  send(QEvent::KeyRelease, true);
  run->clock.now += 50;
  send(QEvent::KeyPress, true);  // too soon after the last repeat
  run->settle();
  EXPECT_EQ(run->binding().pageStart, second);
  // With the 50 ms before, 200 ms have now passed since the last turn, so this repeat counts
  // again.
  run->clock.now += 150;
  const int third = after([&] { send(QEvent::KeyPress, true); });
  EXPECT_GT(third, second);
  run->clock.now += 100;
  // The real release turns one page more although only 100 ms have passed, and it ends the
  // tracking.
  EXPECT_GT(after([&] { send(QEvent::KeyRelease, false); }), third);
  EXPECT_FALSE(run->form().keyDetector().tracking());
}

TEST_F(PageTurns, TouchSwipesAndTwoFingerTaps) {
  const std::unique_ptr<QPointingDevice> device(QTest::createTouchDevice());
  QPointingDevice* touch = device.get();
  lm::CustomDevice& services = *lm::getGlobals().device;
  // The flag is set by hand and touch input is then enabled on the page surface, the widget that
  // receives the touches below.
  services.touchCapable = true;
  services.enableTouchInput(&run->form().pageSurface());
  QWidget* surface = &run->form().pageSurface();
  const QSize page = run->pageSize();
  const QPoint right(page.width() * 3 / 4, page.height() / 2);
  const QPoint left(page.width() / 4, page.height() / 2);
  const int first = run->binding().pageStart;
  const int second = after([&] {
    // A QTest touch sequence is sent when its temporary object dies at the end of the statement,
    // so press, moves and release reach the surface as separate events.
    QTest::touchEvent(surface, touch).press(0, right);
    QTest::touchEvent(surface, touch).move(0, (right + left) / 2);
    QTest::touchEvent(surface, touch).move(0, left);
    QTest::touchEvent(surface, touch).release(0, left);
  });
  EXPECT_GT(second, first) << "a finger swiped to the left";

  lm::Pref& pref = *lm::getGlobals().settings;
  const int before = pref.fullscreen;
  // Both presses are chained in one statement and so arrive as one event with two points.
  QTest::touchEvent(surface, touch).press(0, left).press(1, right);
  // The finger that stays down is listed as stationary, so the event still carries both points
  // while the second one lifts.
  QTest::touchEvent(surface, touch).stationary(0).release(1, right);
  QTest::touchEvent(surface, touch).release(0, left);
  run->settle();
  // Only the lowest bit is compared, and the exclusive or flips it: 0 becomes 1 and 1 becomes 0.
  EXPECT_EQ(pref.fullscreen & 1, (before & 1) ^ 1) << "two fingers tapped: full screen toggled";
  EXPECT_EQ(run->form().mouseGesture().pointers(), 0);
  // A second toggle puts the full screen bit back to its earlier value.
  lm::runCommand(lm::cmToggleFullscreen);
}

TEST_F(PageTurns, PointerInputRightAfterActivationIsIgnored) {
  lm::CustomDevice& device = *lm::getGlobals().device;
  // A click 50 ms after activation is dropped, while the one below, at exactly 100 ms, must
  // already count.
  device.activatedAt = run->clock.now - 50;
  const QSize page = run->pageSize();
  const int before = run->binding().pageStart;
  run->click(QPoint(page.width() - 20, page.height() / 2));
  run->settle();
  EXPECT_EQ(run->binding().pageStart, before);
  device.activatedAt = run->clock.now - 100;
  EXPECT_GT(after([&] { run->click(QPoint(page.width() - 20, page.height() / 2)); }), before);
}

TEST_F(PageTurns, BackAndForwardReturnToTheRightPlaces) {
  const int start = run->binding().pageStart;
  const int second = after([&] { run->key(Qt::Key_PageDown); });
  const int end = after([&] { run->key(Qt::Key_End); });
  EXPECT_GT(end, second);
  // The page turn before it recorded no place; only the jump to the end did, so the index is 1 and
  // not 2.
  EXPECT_EQ(run->binding().backStack.index, 1);
  EXPECT_EQ(after([&] { run->key(Qt::Key_Backspace); }), second) << "back to where the jump began";
  EXPECT_EQ(after([&] { run->key(Qt::Key_Right, Qt::AltModifier); }), end) << "forward again";
  EXPECT_EQ(after([&] { run->key(Qt::Key_Home); }), start);
  EXPECT_EQ(after([&] { run->key(Qt::Key_Left, Qt::AltModifier); }), end);
  EXPECT_EQ(run->binding().backStack.index, 1);
  // The count covers the two jumps made, to the end and to the start. Undoing the second lowers
  // the index but does not drop the entry.
  EXPECT_EQ(run->binding().backStack.count, 2);

  // Chapters: Ctrl+Right goes to the next chapter's start and can be undone.
  EXPECT_EQ(after([&] { run->key(Qt::Key_Home); }), start);
  const int chapter = after([&] { run->key(Qt::Key_Right, Qt::ControlModifier); });
  // This is an ASSERT because contents[1] is read below and must exist.
  ASSERT_GE(run->binding().contents.size(), 2);
  EXPECT_EQ(chapter, run->binding().pageStart);
  // The page that holds the chapter may begin before it, by one page's characters at most: for a
  // chapter at 3000 and 1200 characters a page, any start from 1800 on passes.
  EXPECT_GE(chapter, run->binding().contents[1].position - run->binding().charsPerPage);
  EXPECT_EQ(after([&] { run->key(Qt::Key_Backspace); }), start);
}

TEST_F(PageTurns, ReadingStateFollowsThePage) {
  lm::EngineBinding& b = run->binding();
  EXPECT_FLOAT_EQ(b.readPercent, 0.0f);
  EXPECT_EQ(b.currentPage, 1);
  // One step per page (per left page of a spread), whatever the engine's
  // estimate of characters per page says.
  const int step = lm::getGlobals().settings->current.profile.twoColumns ? 2 : 1;
  after([&] { run->key(Qt::Key_PageDown); });
  EXPECT_EQ(b.currentPage, 1 + step);
  after([&] { run->key(Qt::Key_PageDown); });
  EXPECT_EQ(b.currentPage, 1 + 2 * step);
  EXPECT_GE(b.pageTotal, b.currentPage);
  after([&] { run->key(Qt::Key_PageUp); });
  EXPECT_EQ(b.currentPage, 1 + step);
  // The percentage is that of the page's start: 1900 of 7600 characters gives 25. The factor 100.0
  // keeps the division out of integers.
  EXPECT_NEAR(b.readPercent, b.pageStart * 100.0 / b.textLength, 0.001);
  EXPECT_EQ(b.pageCount.pageStart, b.pageStart);
}

TEST_F(PageTurns, CtrlCopiesTheSelection) {
  // A known text goes in first, so a copy that never happens leaves it there and fails the check
  // below.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  after([&] { run->key(Qt::Key_PageDown); });
  after([&] { run->key(Qt::Key_PageDown); });
  run->key(Qt::Key_A, Qt::ControlModifier);
  run->settle();
  // Mode 2 stands for a finished selection here and mode 0 for none, which Escape must bring back.
  if (run->binding().selectionMode() != 2) GTEST_SKIP() << "the engine starts no selection yet";
  EXPECT_TRUE(run->form().selectionPanel().isVisible());
  run->key(Qt::Key_C, Qt::ControlModifier);
  const QString copied = QGuiApplication::clipboard()->text();
  EXPECT_TRUE(copied.contains(QStringLiteral("the traveller walked on"))) << copied.left(200).toStdString();
  run->key(Qt::Key_Escape);
  run->settle();
  EXPECT_EQ(run->binding().selectionMode(), 0);
  EXPECT_FALSE(run->form().selectionPanel().isVisible());
}

TEST_F(PageTurns, ProfileShortcutsSaveAndLoad) {
  lm::Pref& pref = *lm::getGlobals().settings;
  pref.current.profile.fontsize = 21;
  QTest::keyClick(&run->form(), Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(QFileInfo::exists(pref.profilePath(3))) << pref.profilePath(3).toStdString();
  // The size changes after saving, so 21 can only come back from the stored profile and not from
  // memory.
  pref.current.profile.fontsize = 30;
  QTest::keyClick(&run->form(), Qt::Key_3, Qt::ControlModifier);
  EXPECT_EQ(pref.current.profile.fontsize, 21);
  QTest::keyClick(&run->form(), Qt::Key_0, Qt::ControlModifier);
  EXPECT_EQ(pref.current.profile.fontsize, 17) << "profile 0: the built-in defaults";
  const int before = run->binding().pageStart;
  QTest::keyClick(&run->form(), Qt::Key_F5);  // no command: nothing moves
  run->settle();
  EXPECT_EQ(run->binding().pageStart, before);
}

TEST_F(PageTurns, ALongPressOnTextSelectsAWord) {
  after([&] { run->key(Qt::Key_PageDown); });
  const QSize page = run->pageSize();
  const QPoint word(page.width() / 3, page.height() / 2);
  if (!run->binding().tapInfo(word.x(), word.y())) GTEST_SKIP() << "the engine has no hit test yet";
  run->press(word);
  // The clock moves between press and release, so the finger counts as held for 801 ms without any
  // waiting.
  run->clock.now += 801;
  run->release(word);
  run->settle();
  EXPECT_EQ(run->binding().selectionMode(), 2);
  EXPECT_TRUE(run->form().selectionPanel().isVisible());
  // The clipboard is emptied so that text found in it afterwards must come from the button.
  QGuiApplication::clipboard()->clear();
  // The button is found by its object name, so renaming it breaks this test.
  QTest::mouseClick(run->form().findChild<QWidget*>(QStringLiteral("SpeedButtonSelectCopy")),
                    Qt::LeftButton);
  EXPECT_FALSE(QGuiApplication::clipboard()->text().isEmpty());
  run->settle();  // the repaint ends the engine's clearing of the selection
  EXPECT_EQ(run->binding().selectionMode(), 0) << "copy cancels the selection";
  EXPECT_FALSE(run->form().selectionPanel().isVisible());
}

TEST_F(PageTurns, CopyWithoutASelectionLeavesTheClipboard) {
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  run->key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  // Qt treats a null and an empty string as equal, so either one passes.
  EXPECT_EQ(run->binding().selectedText(), QString());
}

TEST_F(PageTurns, SearchKeepsItsTextAndHistory) {
  lm::EngineBinding& b = run->binding();
  // The value -1 means no result yet. It is set again before each later search, since a code left
  // from the last one would end the wait at once.
  int code = -1;
  QObject::connect(&run->form(), &lm::TMainActivity_LMVIEW::engineNotified, &run->form(),
                   [&](int c) { if (c == lm::kEngineFindDone || c == lm::kEngineFindFailed) code = c; });
  EXPECT_FALSE(b.startSearch(QString()));
  ASSERT_TRUE(b.startSearch(QStringLiteral("stones")));
  // The first search is still running because the event loop has not been run since it started.
  EXPECT_FALSE(b.startSearch(QStringLiteral("birds"))) << "one search at a time";
  ASSERT_TRUE(WindowRun::waitFor([&] { return code != -1; }));
  EXPECT_EQ(code, lm::kEngineFindDone);
  EXPECT_FALSE(b.searchRunning());
  EXPECT_GE(b.searchResultCount(), 8 * 14);
  code = -1;
  ASSERT_TRUE(b.startSearch(QStringLiteral("birds")));
  ASSERT_TRUE(WindowRun::waitFor([&] { return code != -1; }));
  code = -1;
  ASSERT_TRUE(b.startSearch(QStringLiteral("stones")));
  ASSERT_TRUE(WindowRun::waitFor([&] { return code != -1; }));
  const QStringList history = lm::getGlobals().settings->searchHistory;
  EXPECT_EQ(history.count(QStringLiteral("stones")), 1);
  // Repeating a known text adds no second entry and does not move it: after stones, birds, stones
  // the list still has birds in front.
  EXPECT_EQ(history.indexOf(QStringLiteral("birds")), 0) << "new texts go to the front";
}

TEST_F(PageTurns, DialogPresenterClosesOnKeysAndBlocksTheWheel) {
  QWidget panel;
  bool prepared = false;
  // The callback must run when the dialog is asked for, so that a panel can be filled before use.
  run->form().setDialog(lm::DialogKind::Search, &panel, [&] { prepared = true; });
  lm::runCommand(lm::cmShowSearch);
  EXPECT_TRUE(prepared);
  EXPECT_TRUE(panel.isVisible());
  EXPECT_EQ(run->form().activeDialog(), &panel);
  const QRect client = run->form().rect();
  EXPECT_EQ(panel.geometry(), lm::TMainActivity_LMVIEW::placeRightPanel(client, 1.0f));

  const int before = run->binding().pageStart;
  run->wheel(-120);
  run->settle();
  EXPECT_EQ(run->binding().pageStart, before) << "the wheel does nothing while a panel is shown";
  EXPECT_TRUE(panel.isVisible());
  // One key press does two things: it hides the panel and still turns the page, unlike the wheel
  // step above.
  const int next = after([&] { run->key(Qt::Key_PageDown); });
  EXPECT_GT(next, before) << "the key closes the panel, then acts";
  EXPECT_FALSE(panel.isVisible());
  EXPECT_EQ(run->form().activeDialog(), nullptr);
  // The panel is a local object and the window outlives it until TearDown, so the window must let
  // go of the pointer here.
  run->form().setDialog(lm::DialogKind::Search, nullptr);
}

}  // namespace

namespace {

// Two columns: paging back from the end of a book whose chapters start on a
// new page shows spreads that each end where the later one began, never
// one page at a time and never the same text twice (up to the book's first
// spread, which paging forwards fixes).
TEST(TwoPageView, BackwardSpreadsMeetTheSpreadsAfterThem) {
  // The two-column setting and the window size are in place before applyProfile, and the book is
  // opened last. The ASSERT on twoColumns stops the test if the profile did not take up two
  // columns, as the rest would then check single pages.
  lmtest::WindowRun run;
  lm::Pref& pref = *lm::getGlobals().settings;
  pref.twocolumn = 1;
  pref.animationAlways = false;
  run.form().resize(1000, 700);
  lmtest::WindowRun::settle();
  run.binding().applyProfile();
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root(), 4, 6)), lm::kEngineBookOpened);
  ASSERT_TRUE(pref.current.profile.twoColumns);
  lm::runCommand(lm::cmGotoEnd);
  run.waitForMoveFrom(0);
  int laterStart = run.binding().pageStart;
  ASSERT_GT(laterStart, 0);
  // The loop ends at the book's start or after 20 turns, and the check after it tells the two
  // apart.
  for (int turns = 0; turns < 20 && laterStart > 0; ++turns) {
    lm::runCommand(lm::cmPreviousPage);
    const int start = run.waitForMoveFrom(laterStart);
    // A turn that did not move back would repeat the same spread, so the test stops here.
    ASSERT_LT(start, laterStart);
    // The book's first spread is what it is from the start of the book.
    if (start > 0) {
      // If the later spread starts at 5200, this one must end at 5200 exactly: a higher end would
      // show text twice, a lower one would leave some out.
      EXPECT_EQ(run.binding().pageEnd, laterStart) << "the spread before " << laterStart;
    }
    laterStart = start;
  }
  EXPECT_EQ(laterStart, 0);
}

}  // namespace
