// Page turns are drawn frame by frame from the page surface's paint; a frame
// that asks for the next one must only schedule it. Qt warns when a widget
// is repainted, or a painter left open, from inside a paint: the warnings
// are caught here while turns follow each other quickly.
#include <gtest/gtest.h>

#include <QStringList>

#include "app/Pagesurface.h"
#include "app/Scrollpage.h"
#include "settings/Pref.h"
#include "support/WindowRun.h"

namespace {

QStringList gPaintWarnings;

void catchPaintWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg &&
      (message.contains(QStringLiteral("Recursive repaint")) || message.contains(QStringLiteral("active painter"))))
    gPaintWarnings.append(message);
}

class PaintWarningCatcher {
 public:
  PaintWarningCatcher() : previous_(qInstallMessageHandler(catchPaintWarnings)) { gPaintWarnings.clear(); }
  ~PaintWarningCatcher() { qInstallMessageHandler(previous_); }

 private:
  QtMessageHandler previous_;
};

struct TurnPace {
  const char* name;
  int64_t step;    // scripted ticks between frames
  int framesEach;  // frames let run before the next key
};

TEST(PaintReentry, QuickTurnsNeverRepaintFromInsideAPaint) {
  lmtest::WindowRun run;
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root(), 20)), lm::kEngineBookOpened);
  if (!run.form().pageSurface().paintCount() || run.binding().pageTotal < 0)
    GTEST_SKIP() << "the engine paints no pages yet";
  lm::Pref& pref = *lm::getGlobals().settings;
  pref.animationAlways = true;
  pref.animationTime = 300;
  const TurnPace paces[] = {
      {"keys faster than the turn", 40, 2},
      {"each turn run out", 400, 3},
      {"one frame a turn", 10, 1},
  };
  for (const TurnPace& pace : paces) {
    const PaintWarningCatcher catcher;
    for (int turn = 0; turn < 16; ++turn) {
      run.key(turn % 4 == 3 ? Qt::Key_PageUp : Qt::Key_PageDown);
      for (int frame = 0; frame < pace.framesEach; ++frame) {
        run.clock.now += pace.step;
        run.settle();
      }
    }
    run.clock.now += 1000;
    run.settle();
    EXPECT_TRUE(gPaintWarnings.isEmpty()) << pace.name << ": " << gPaintWarnings.join(u'\n').toStdString();
  }
}

}  // namespace
