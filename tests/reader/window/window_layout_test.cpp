/*
 * Checks where the reader's window puts its bars, panels and page surface, and how it keeps its
 * size, state and scale. The first three tests call static functions with plain numbers and need
 * no window. The others build a WindowRun, take the form from it and reach the settings and the
 * device through getGlobals(); they change a setting, a device hook or the window, run the step
 * under test, then read back the result. The last one uses an event filter to ask for a repaint
 * while another is running.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QScreen>

#include "app/Pagesurface.h"
#include "settings/Pref.h"
#include "support/WindowRun.h"

namespace {

using lm::TMainActivity_LMVIEW;
using lmtest::WindowRun;

// Both settings are read alike: 0 turns the bar off, 1 shows it in a window but not in full
// screen, 2 the reverse, and 3 keeps it in full screen too. From a bar height of 30 the header
// gets 30 * 2.8 * 0.25 = 21, shown or not; the status line gets 30 * 1.2 = 36, or 15 where its
// setting turns it off.
TEST(WindowLayout, BarHeightsAndVisibility) {
  lm::Pref pref;
  struct Case {
    int useheader, usestatus, fullscreen;
    bool headerShown;
    int statusHeight;
  } cases[] = {
      {1, 1, 0, true, 36},  {1, 1, 1, false, 15}, {3, 3, 1, true, 36}, {2, 2, 0, false, 15},
      {2, 2, 3, true, 36},  {0, 0, 0, false, 15},
  };
  for (const Case& c : cases) {
    pref.useheader = c.useheader;
    pref.usestatus = c.usestatus;
    pref.fullscreen = c.fullscreen;
    const lm::BarLayout bars = TMainActivity_LMVIEW::barLayout(pref, 30);
    EXPECT_EQ(bars.headerShown, c.headerShown) << c.useheader << "/" << c.fullscreen;
    EXPECT_EQ(bars.headerHeight, 21);
    EXPECT_EQ(bars.statusHeight, c.statusHeight) << c.usestatus << "/" << c.fullscreen;
  }
}

// Below the point (300, 850) the panel would end at 850 + 29 + 64 = 943, past the page's 900, so
// it goes above: 850 - 29 - 64 = 757. At the right edge x stops at 600 - 29 - 179 = 392.
TEST(WindowLayout, SelectionPanelPlacement) {
  const QSize page(600, 900);
  struct Case {
    int x, y;
    float scale;
    QRect place;
  } cases[] = {
      {-1, -1, 1.0f, QRect(210, 778, 179, 64)},   // centred, 58 above the bottom
      {300, 100, 1.0f, QRect(211, 129, 179, 64)}, // 29 below the point
      {300, 850, 1.0f, QRect(211, 757, 179, 64)}, // above it near the bottom
      {10, 100, 1.0f, QRect(29, 129, 179, 64)},   // kept off the left edge
      {590, 100, 1.0f, QRect(392, 129, 179, 64)}, // and off the right one
      {300, 100, 1.5f, QRect(166, 143, 269, 96)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TMainActivity_LMVIEW::selectionPanelRect(c.x, c.y, page, c.scale), c.place)
        << c.x << "," << c.y << " at " << c.scale;
}

TEST(WindowLayout, DialogPlacements) {
  const QRect client(0, 0, 800, 600);
  // A bar is 64 high for each row, times the scale: two rows at 1.5 take 192, so the bottom bar
  // starts at 600 - 192 = 408.
  EXPECT_EQ(TMainActivity_LMVIEW::placeTopBar(client, 1, 1.0f), QRect(0, 0, 800, 64));
  EXPECT_EQ(TMainActivity_LMVIEW::placeBottomBar(client, 2, 1.0f), QRect(0, 472, 800, 128));
  EXPECT_EQ(TMainActivity_LMVIEW::placeBottomBar(client, 2, 1.5f), QRect(0, 408, 800, 192));
  // The widths fit the larger of 400 times the scale and 33 hundredths of the client width: 800
  // gives 400, as 264 is less, and 1600 gives 528. The right edge stays fixed, so a panel of 600
  // in a client of 500 starts at -100.
  EXPECT_EQ(TMainActivity_LMVIEW::placeRightPanel(client, 1.0f), QRect(400, 0, 400, 600));
  EXPECT_EQ(TMainActivity_LMVIEW::placeRightPanel(QRect(0, 0, 1600, 900), 1.0f), QRect(1072, 0, 528, 900));
  EXPECT_EQ(TMainActivity_LMVIEW::placeRightPanel(QRect(0, 0, 500, 600), 1.5f), QRect(-100, 0, 600, 600))
      << "wider than the client area";
  EXPECT_EQ(TMainActivity_LMVIEW::placeCentred(client, 1.0f), QRect(58, 58, 684, 484));
  EXPECT_EQ(TMainActivity_LMVIEW::placeCentred(client, 1.5f), QRect(87, 87, 626, 426));
}

TEST(WindowLayout, StatusReverseSwapsTheBoxes) {
  WindowRun run;
  lm::Pref& pref = *lm::getGlobals().settings;
  TMainActivity_LMVIEW& form = run.form();
  const int barHeight = lm::getGlobals().barHeight;
  ASSERT_GT(barHeight, 0) << "the bar font was measured";
  EXPECT_TRUE(form.isHeaderBox(&form.headerBox()));
  EXPECT_EQ(form.headerBox().height(), int(barHeight * 2.8 * 0.25));
  EXPECT_EQ(form.statusBox().height(), int(barHeight * 1.2));
  EXPECT_EQ(form.pageSurface().geometry().top(), form.headerBox().height());
  // QRect::bottom() is top + height - 1, so the added 1 gives the first row below the page, where
  // the status box must begin with neither gap nor overlap.
  EXPECT_EQ(form.pageSurface().geometry().bottom() + 1, form.statusBox().geometry().top());

  // layoutBars() puts both settings into effect. With the boxes swapped, useheader governs the
  // bottom box, so turning it off lets the page reach the end of the central widget.
  pref.statusreverse = true;
  pref.useheader = 0;
  form.layoutBars();
  EXPECT_TRUE(form.isHeaderBox(&form.statusBox()));
  EXPECT_FALSE(form.statusBox().isVisible()) << "the bottom box is the hidden header line";
  EXPECT_TRUE(form.headerBox().isVisible());
  EXPECT_EQ(form.headerBox().height(), int(barHeight * 1.2));
  EXPECT_EQ(form.pageSurface().geometry().bottom() + 1, form.centralWidget()->height());
}

TEST(WindowLayout, DisplayScaleFromTheWindowsDpi) {
  WindowRun run;
  TMainActivity_LMVIEW& form = run.form();
  lm::CustomDevice& device = *lm::getGlobals().device;
  const int barAt96 = lm::getGlobals().barHeight;
  int dpi = 144;
  // The hook holds dpi by reference, so later assignments change what updateDpi() reads without
  // setting the hook again. 144 / 96 = 1.5, and the minimum size follows: 480 * 1.5 = 720.
  device.windowDpi = [&](const QWidget&) { return dpi; };
  device.updateDpi(&form);
  EXPECT_FLOAT_EQ(lm::getGlobals().scale, 1.5f);
  EXPECT_EQ(form.minimumSize(), QSize(720, 720));
  EXPECT_GT(lm::getGlobals().barHeight, barAt96) << "the bars were measured again";
  EXPECT_TRUE(run.logLines().contains(QStringLiteral("device: use dpi: 144")));
  dpi = 0;  // no new DPI: the scale in force
  device.updateDpi(&form);
  EXPECT_FLOAT_EQ(lm::getGlobals().scale, 1.5f);
  dpi = 96;
  device.updateDpi(&form);
  EXPECT_FLOAT_EQ(lm::getGlobals().scale, 1.0f);
  EXPECT_EQ(form.minimumSize(), QSize(480, 480));
  EXPECT_EQ(lm::getGlobals().barHeight, barAt96);
  // dpi goes out of scope before run, which was declared earlier, so the hook is dropped while the
  // form still lives.
  device.windowDpi = nullptr;
}

TEST(WindowLayout, GeometryIsStoredAndRestoredPerMonitorLayout) {
  WindowRun run;
  TMainActivity_LMVIEW& form = run.form();
  lm::Pref& pref = *lm::getGlobals().settings;
  lm::CustomDevice& device = *lm::getGlobals().device;
  EXPECT_EQ(pref.descript, device.monitorLayoutText()) << "a first start stores the layout";

  form.showNormal();
  form.setGeometry(70, 80, 600, 520);
  run.settle();
  // Cleared by hand, so that the flag tells whether the next store found a difference.
  pref.changed = false;
  device.storeWindowGeometry(&form);
  EXPECT_EQ(QRect(pref.windowLeft, pref.windowTop, pref.windowRight - pref.windowLeft,
                  pref.windowBottom - pref.windowTop),
            form.normalGeometry());
  EXPECT_EQ(pref.windowState, 0);
  EXPECT_TRUE(pref.changed);
  pref.changed = false;
  device.storeWindowGeometry(&form);
  EXPECT_FALSE(pref.changed) << "nothing changed, nothing marked";

  // The stored right and bottom are left + width and top + height, here 680 and 550, one more than
  // QRect::right() and bottom() would give.
  pref.windowLeft = 40;
  pref.windowTop = 50;
  pref.windowRight = 40 + 640;
  pref.windowBottom = 50 + 500;
  device.restoreWindowGeometry(&form);
  EXPECT_EQ(form.geometry(), QRect(40, 50, 640, 500)) << "the same monitors: the stored rectangle";

  pref.descript = QStringLiteral("3200");  // other monitors: the default rectangle
  device.restoreWindowGeometry(&form);
  const QRect expected = lm::CustomDevice::defaultWindowRect({form.screen()->geometry()});
  EXPECT_EQ(QRect(pref.windowLeft, pref.windowTop, pref.windowRight - pref.windowLeft,
                  pref.windowBottom - pref.windowTop),
            expected);
  EXPECT_EQ(pref.descript, device.monitorLayoutText());
}

// pref.fullscreen also remembers the way back: 3 was entered from a normal window, 1 from a
// maximized one, and it is 0 again after leaving either.
TEST(WindowLayout, FullScreenReturnsToTheStateBefore) {
  WindowRun run;
  TMainActivity_LMVIEW& form = run.form();
  lm::Pref& pref = *lm::getGlobals().settings;
  lm::CustomDevice& device = *lm::getGlobals().device;

  form.showNormal();
  pref.fullscreen = 0;
  lm::runCommand(lm::cmToggleFullscreen);
  EXPECT_TRUE(form.windowState() & Qt::WindowFullScreen);
  EXPECT_EQ(pref.fullscreen, 3) << "full screen, entered from a normal window";
  lm::runCommand(lm::cmToggleFullscreen);
  EXPECT_EQ(form.windowState(), Qt::WindowNoState);
  EXPECT_EQ(pref.fullscreen, 0);

  form.showMaximized();
  lm::runCommand(lm::cmToggleFullscreen);
  EXPECT_EQ(pref.fullscreen, 1);
  lm::runCommand(lm::cmToggleFullscreen);
  EXPECT_EQ(form.windowState(), Qt::WindowMaximized);
  EXPECT_EQ(pref.fullscreen, 0);
  (void)device;
}

// Sends a repaint request from inside the first paint, as pending events
// run while a repaint request is being served.
class NestedRequest : public QObject {
 public:
  // sent is set before the request goes out, so a paint caused by it could not send another and
  // recurse. sendEvent() delivers at once, still inside the paint, so the request can live on the
  // stack. Returning false lets the paint go on to the surface.
  bool eventFilter(QObject* target, QEvent* event) override {
    if (event->type() == QEvent::Paint && !sent) {
      sent = true;
      lm::RepaintRequestEvent request;
      QCoreApplication::sendEvent(target, &request);
    }
    return false;
  }
  bool sent = false;
};

TEST(WindowLayout, ANestedRepaintRequestIsDropped) {
  WindowRun run;
  lm::TTransparentPanel& surface = run.form().pageSurface();
  const int before = surface.paintCount();
  NestedRequest nested;
  surface.installEventFilter(&nested);
  // Called directly, this paints before it returns, so the filter's request arrives while the
  // guard is held. The second call below must paint again: a guard left set would drop it too.
  surface.onRepaintRequest();
  surface.removeEventFilter(&nested);
  EXPECT_TRUE(nested.sent);
  EXPECT_EQ(surface.paintCount(), before + 1) << "one paint, by the request already running";
  EXPECT_TRUE(run.logLines().contains(QStringLiteral("window1: refresh override 1")));
  surface.onRepaintRequest();
  EXPECT_EQ(surface.paintCount(), before + 2) << "the guard was released";
}

}  // namespace
