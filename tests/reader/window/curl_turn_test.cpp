// A key turn in the real window is drawn as a page curl: a frame grabbed
// part way shows the current page on the left and the next one uncovered on
// the right, and the turn ends on the next page.
#include <gtest/gtest.h>

#include <QDir>

#include "app/Pagesurface.h"
#include "app/Scrollpage.h"
#include "settings/Pref.h"
#include "support/WindowRun.h"

namespace {

// Columns [from, to) of a and b that differ.
int differingPixels(const QImage& a, const QImage& b, int from, int to) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = from; x < to; ++x) differing += a.pixel(x, y) != b.pixel(x, y);
  return differing;
}

TEST(CurlTurn, AKeyTurnCurlsToTheNextPage) {
  lmtest::WindowRun run;
  ASSERT_EQ(run.open(lmtest::writeLongBook(run.root())), lm::kEngineBookOpened);
  if (!run.form().pageSurface().paintCount() || run.binding().pageTotal < 0)
    GTEST_SKIP() << "the engine paints no pages yet";
  lm::Pref& pref = *lm::getGlobals().settings;
  pref.animationAlways = true;
  pref.animationTime = 500;
  QWidget& surface = run.form().pageSurface();
  const int width = surface.width();
  run.settle();
  const QImage before = surface.grab().toImage();
  const int first = run.binding().pageStart;

  run.key(Qt::Key_PageDown);
  ASSERT_TRUE(run.form().scrollPage().isTurning());
  run.clock.now += 150;  // 30 % of the turn: the fold at 70 % of the width
  run.settle();
  const QImage middle = surface.grab().toImage();
  ASSERT_TRUE(run.form().scrollPage().isTurning());
  EXPECT_TRUE(middle.save(QDir::current().filePath(QStringLiteral("lmview_curl_middle.png"))));

  run.clock.now += 400;
  for (int i = 0; i < 20 && run.form().scrollPage().isTurning(); ++i) run.settle();
  ASSERT_FALSE(run.form().scrollPage().isTurning());
  const int second = run.waitForMoveFrom(first);
  ASSERT_GT(second, first);
  run.settle();
  const QImage after = surface.grab().toImage();
  ASSERT_GT(differingPixels(before, after, 0, width), 1000) << "two different pages";

  // Left of the curl the current page, right of it (past its shadow) the
  // next one; between them the curled page's back.
  const int curlLeft = width * 4 / 10, curlRight = width * 7 / 10;
  EXPECT_EQ(differingPixels(middle, before, 0, curlLeft - 2), 0);
  EXPECT_EQ(differingPixels(middle, after, curlRight + width / 10, width), 0);
  EXPECT_GT(differingPixels(middle, before, curlLeft + 2, curlRight), 0);
  EXPECT_GT(differingPixels(middle, after, curlLeft + 2, curlRight), 0);
}

}  // namespace
